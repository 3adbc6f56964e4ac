// Files dragged onto the shipped program's page over the test program's fakes: the page draws a
// drag once each way, and refuses a drop while it can't take files. GTK takes one synthetic drag
// per window, so each drag has a window of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { Key } from 'selenium-webdriver';
import { dragOnto, programBinary, removeFolder, scratchFolder, waitFor } from './harness.mjs';
import { startPage } from './real_page.mjs';
import { makeSides } from './sides.mjs';

const versionShown = 'return !!document.querySelector(\'[data-id="header"] .muted\')?.textContent';

/**
 * A page of the test program over a scratch folder with the two sides of release 4242, in a home
 * whose music folder takes recordings.
 */
async function withProgram(env, body) {
  const folder = scratchFolder('drops');
  const sides = makeSides(folder);
  const home = scratchFolder('home');
  mkdirSync(join(home, 'Music'));
  mkdirSync(join(home, 'config'));
  writeFileSync(join(home, 'config', 'user-dirs.dirs'), 'XDG_MUSIC_DIR="$HOME/Music"\n');
  const page = await startPage({ binary: programBinary, home, env: { SONDREL_TEST_HOLD_DIR: folder, ...env } });
  try {
    // Under Xvfb the view runs no animation frames, so draws nothing new, until its first input
    // event: a pointer that crosses the window wakes them, as a user's would.
    await page.driver.actions().move({ x: 100, y: 100 }).perform();
    await body(page, { folder, sides, uris: sides.map((path) => pathToFileURL(path).href) });
  } finally {
    await page.stop();
    removeFolder(folder);
  }
}

/** The files screen with the sides chosen, then Enter: the load held at its first progress. */
async function loadHeld(page, { folder, sides }) {
  await page.waitFor(versionShown, 'the version');
  await page.scriptDialog(sides);
  await page.openFiles();
  await page.press('Enter');
  await waitFor(() => existsSync(join(folder, 'held')), 'the load to be held');
  await page.waitFor(page.shows('progress'), 'the loading screen');
}

test('with app_info failing the page says it could not start, and a drop does nothing', async () => {
  await withProgram({ SONDREL_TEST_APP_INFO_ERROR: 'no settings folder' }, async (page, { uris }) => {
    await page.statusIs("Sondrel couldn't start: no settings folder");
    assert.deepEqual(await page.status(), ["Sondrel couldn't start: no settings folder", 'status error']);
    assert.equal(await page.text('header'), 'Sondrel');
    dragOnto(page.display, 'drop', uris);
    await sleep(500);
    assert.ok(await page.js(page.shows('drop')), 'the files screen still waits for files');
    assert.deepEqual(await page.status(), ["Sondrel couldn't start: no settings folder", 'status error']);
  });
});

test('a drag draws the page once when it comes and once when it goes, however often it moves', async () => {
  await withProgram({}, async (page, { uris }) => {
    await page.waitFor(versionShown, 'the version');
    await sleep(300);
    await page.js(`
      window.__overs = 0;
      const hooks = window.__sondrelIpc;
      const event = hooks.event;
      hooks.event = function (name, payload) {
        if (name === 'drag-over') window.__overs += 1;
        return event.call(this, name, payload);
      };`);
    await page.watchDrawings();
    dragOnto(page.display, 'leave', uris, { moves: 12 });
    await sleep(300);
    assert.ok(await page.js('return window.__overs') >= 10, 'the moves reach the page');
    assert.equal(await page.drawingsSeen(), 2);
    assert.equal(await page.js('return document.querySelector("[data-id=drop]").className'), 'drop');
  });
});

// While the load runs the files belong to it: on its own screen, and in Settings opened meanwhile.
for (const row of [
  { where: 'the loading screen', before: async () => {} },
  {
    where: 'Settings opened during the load',
    before: async (page) => {
      await page.press(',', { code: 'Comma', ctrlKey: true });
      await page.waitFor(page.shows('settings'), 'the settings');
    },
  },
]) {
  test(`a drop on ${row.where} waits for the load, which then goes on`, async () => {
    await withProgram({ SONDREL_TEST_HOLD: '"step":"reading"' }, async (page, files) => {
      await loadHeld(page, files);
      await row.before(page);
      dragOnto(page.display, 'drop', [pathToFileURL(join(files.folder, 'dropped.wav')).href]);
      await page.statusIs('Wait for this to finish, or press Esc.');
      assert.deepEqual(await page.status(), ['Wait for this to finish, or press Esc.', 'status error']);
      writeFileSync(join(files.folder, 'release'), '');
      if (row.where !== 'the loading screen') await page.press('Escape');
      await page.waitFor('return !!document.querySelector("#text")', 'the release form after the load');
    });
  });
}

test('a drop while recording asks to stop the recording first', async () => {
  await withProgram({}, async (page, { uris }) => {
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
