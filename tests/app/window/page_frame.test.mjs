// The page's frame in the real window: keys by their physical position, reloads refused, links in
// the status line, the review legend. The program's replies are scripted inside the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { Key } from 'selenium-webdriver';
import { usePage } from './real_page.mjs';
import { calls } from './scripted_program.mjs';

const page = usePage();

test('keys: Ctrl+O from a text field and by the O key in another layout; F5 reloads nothing', async () => {
  await page.fresh();
  await page.openFiles();
  await page.toReleaseForm();
  await page.js('window.__stillHere = true');
  const loads = (await calls(page.driver, 'load_recordings')).length;
  const field = await page.driver.findElement({ css: '#text' });
  await field.click();
  await page.driver.actions().keyDown(Key.CONTROL).sendKeys('o').keyUp(Key.CONTROL).perform();
  await page.waitFor('return window.__program.log.filter((c) => c.name === "plugin:dialog|open").length === 2', 'the dialog from the field');
  await page.press('щ', { code: 'KeyO', ctrlKey: true });
  await page.waitFor('return window.__program.log.filter((c) => c.name === "plugin:dialog|open").length === 3', 'the dialog by position');
  await page.driver.actions().sendKeys(Key.F5).perform();
  await page.driver.actions().keyDown(Key.CONTROL).sendKeys('r').keyUp(Key.CONTROL).perform();
  await sleep(500);
  assert.equal(await page.js('return window.__stillHere'), true);
  // A held Enter acts once.
  const repeated = await page.js(`
    const event = new KeyboardEvent('keydown', { key: 'Enter', repeat: true, bubbles: true, cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;`);
  assert.equal(repeated, true);
  await sleep(300);
  assert.equal((await calls(page.driver, 'load_recordings')).length, loads);
});

test('links in the status open in the browser; a failure says so', async () => {
  await page.fresh({ warnings: ['See https://a.b/c).'], replies: { 'plugin:opener|open_url': { error: 'no browser' } } });
  await page.openFiles();
  await page.toReleaseForm();
  await page.toFound();
  await page.press('Enter');
  await page.waitFor('return !!document.querySelector(".footer .status a")', 'the linked warning');
  assert.deepEqual(await page.js(`
    const status = document.querySelector('.footer .status');
    const link = status.querySelector('a');
    return [status.textContent, link.textContent, link.getAttribute('href')];`), ['See https://a.b/c).', 'https://a.b/c', 'https://a.b/c']);
  await (await page.driver.findElement({ css: '.footer .status a' })).click();
  await page.statusIs("Couldn't open https://a.b/c: no browser");
  assert.deepEqual(await calls(page.driver, 'plugin:opener|open_url'), [{ url: 'https://a.b/c' }]);
  assert.equal(await page.js('return window.location.href'), 'sondrel://localhost/index.html');
});

test('the review legend: twelve entries two blanks apart, their keys in kbd', async () => {
  await page.fresh();
  await page.toReview();
  const legend = await page.js(`
    const legend = document.querySelector('[data-id=legend]');
    return {
      entries: [...legend.querySelectorAll('.entry')].map((e) => e.textContent),
      keys: [...legend.querySelectorAll('.entry kbd')].map((k) => k.textContent),
      seps: [...new Set([...legend.querySelectorAll('.sep')].map((s) => s.textContent))],
    };`);
  assert.deepEqual(legend.entries, ['↑↓ pick', '←→ move', '[] gap', 'a add', 'd del', 'u undo', '+- zoom', '<> scroll', '␣,. play', 'm map', '⏎ write', 'q quit']);
  assert.deepEqual(legend.keys, ['↑↓', '←→', '[]', 'a', 'd', 'u', '+-', '<>', '␣,.', 'm', '⏎', 'q']);
  assert.deepEqual(legend.seps, ['  ']);
});
