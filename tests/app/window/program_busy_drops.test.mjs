// Drops on the shipped program's page while it can't take files: during a load, on its own screen
// or in Settings, and during a recording. GTK takes one synthetic drag per window, so each drag
// has a window of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { Key } from 'selenium-webdriver';
import { dragOnto, waitFor } from './harness.mjs';
import { withTestProgram } from './real_page.mjs';

const versionShown = 'return !!document.querySelector(\'[data-id="header"] .muted\')?.textContent';

/** The files screen with the sides chosen, then Enter: the load held at its first progress. */
async function loadHeld(page, { folder, sides }) {
  await page.waitFor(versionShown, 'the version');
  await page.scriptDialog(sides);
  await page.openFiles();
  await page.press('Enter');
  await waitFor(() => existsSync(join(folder, 'held')), 'the load to be held');
  await page.waitFor(page.shows('progress'), 'the loading screen');
}

// While the load runs the files belong to it: on its own screen, and in Settings opened meanwhile.
// On Settings Esc only goes back, so the refusal counts the second Esc that cancels.
for (const row of [
  { where: 'the loading screen', before: async () => {}, refusal: 'Wait for this to finish, or press Esc.' },
  {
    where: 'Settings opened during the load',
    before: async (page) => {
      await page.press(',', { code: 'Comma', ctrlKey: true });
      await page.waitFor(page.shows('settings'), 'the settings');
    },
    refusal: 'Wait for this to finish, or press Esc twice to cancel it.',
  },
]) {
  test(`a drop on ${row.where} waits for the load, which then goes on`, async () => {
    await withTestProgram({ SONDREL_TEST_HOLD: '"step":"reading"' }, async (page, files) => {
      await loadHeld(page, files);
      await row.before(page);
      dragOnto(page.display, 'drop', [pathToFileURL(join(files.folder, 'dropped.wav')).href]);
      await page.statusIs(row.refusal);
      assert.deepEqual(await page.status(), [row.refusal, 'status error']);
      writeFileSync(join(files.folder, 'release'), '');
      if (row.where !== 'the loading screen') await page.press('Escape');
      await page.waitFor('return !!document.querySelector("#text")', 'the release form after the load');
    });
  });
}

test('a drop while recording asks to stop the recording first', async () => {
  await withTestProgram({}, async (page, { uris }) => {
    await page.waitFor(versionShown, 'the version');
    await page.press('r', { code: 'KeyR', ctrlKey: true });
    await page.waitFor('return !!document.querySelector("#text")', 'the release form');
    await (await page.driver.findElement({ css: '#kind option[value=release]' })).click();
    await (await page.driver.findElement({ css: '#text' })).sendKeys('4242', Key.ENTER);
    await page.waitFor(page.shows('release-line'), 'the release');
    await page.press('Enter');
    await page.waitFor(page.shows('ready'), 'the ready panel');
    await page.press('Enter');
    await page.waitFor(page.shows('recording-side'), 'the recording');
    dragOnto(page.display, 'drop', uris);
    await page.statusIs('Stop the recording first (⏎).');
    assert.deepEqual(await page.status(), ['Stop the recording first (⏎).', 'status error']);
    assert.ok(await page.js(page.shows('recording-side')), 'still recording');
  });
});
