// The text size in the real window: the page zoom in its steps, kept across restarts.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { Key } from 'selenium-webdriver';
import { startPage } from './real_page.mjs';
import { installScriptedProgram } from './scripted_program.mjs';

let page;
after(async () => {
  await page?.stop();
});

test('the text size grows by Ctrl+=, stops at 200% and is kept after a restart', async () => {
  page = await startPage();
  await installScriptedProgram(page.driver, {});
  await page.driver.actions().keyDown(Key.CONTROL).sendKeys('=').keyUp(Key.CONTROL).perform();
  await page.statusIs('Text size 110% · Ctrl+0 resets');
  for (let i = 0; i < 12; i += 1) await page.press('=', { code: 'Equal', ctrlKey: true });
  await page.statusIs('Text size 200% · Ctrl+0 resets');
  await page.press('0', { code: 'Digit0', ctrlKey: true });
  await page.statusIs('Text size 100% · Ctrl+0 resets');
  await page.press('=', { code: 'Equal', ctrlKey: true });
  await page.press('=', { code: 'Equal', ctrlKey: true });
  await page.statusIs('Text size 125% · Ctrl+0 resets');
  await page.stop({ keepHome: true });
  page = await startPage({ home: page.home });
  await installScriptedProgram(page.driver, {});
  await page.press('=', { code: 'Equal', ctrlKey: true });
  await page.statusIs('Text size 140% · Ctrl+0 resets');
  await page.stop();
});

test('a stored size that is not one of the steps starts at 100%', async () => {
  page = await startPage();
  const width = await page.js('return window.innerWidth');
  await page.js('window.localStorage.setItem("sondrel.zoom", "1.5")');
  await page.stop({ keepHome: true });
  page = await startPage({ home: page.home });
  await installScriptedProgram(page.driver, {});
  await sleep(500);
  assert.equal(await page.js('return window.innerWidth'), width, 'the page is not zoomed');
  await page.press('=', { code: 'Equal', ctrlKey: true });
  await page.statusIs('Text size 110% · Ctrl+0 resets');
  const zoomed = await page.js('return window.innerWidth');
  assert.ok(Math.abs(zoomed - width / 1.1) < 1, `${zoomed} px wide at 110%`);
});
