// The files, loading and release screens over the shipped program's commands, sox-made sides and
// the fake Discogs server: the reading bars, cancelling a load, the program's refusals on the
// release form, the release found, and cancelling a find that waits on Discogs.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Key } from 'selenium-webdriver';
import { programBinary, removeFolder, scratchFolder, waitFor } from './harness.mjs';
import { startPage } from './real_page.mjs';
import { makeSides } from './sides.mjs';

let page;
let folder;
before(async () => {
  folder = scratchFolder('flows');
  const sides = makeSides(folder);
  // The load stops once side b has reported for the first time.
  page = await startPage({
    binary: programBinary,
    env: { SONDREL_TEST_HOLD: '"step":"reading","file":1,', SONDREL_TEST_HOLD_DIR: folder },
  });
  await page.waitFor('return !!document.querySelector(\'[data-id="header"] .muted\')?.textContent', 'the version');
  await page.wakeFrames();
  await page.scriptDialog(sides);
});
after(async () => {
  await page?.stop();
  if (folder) removeFolder(folder);
});

test('the load shows a bar per side in side order; Esc cancels it back to the kept list', async () => {
  await page.openFiles();
  const list = await page.text('files');
  assert.match(list, /1 side a\.wav .* 2 side b\.wav /);
  await page.press('Enter');
  await waitFor(() => existsSync(join(folder, 'held')), 'the load to be held');
  await page.waitFor('return document.querySelectorAll("[data-id=progress] li").length === 2', 'two bars');
  const bars = await page.js('return [...document.querySelectorAll("[data-id=progress] li")].map((li) => li.textContent)');
  assert.match(bars[0], /^[█░]{40} +\d+% side a\.wav$/);
  assert.match(bars[1], /^[█░]{40} +\d+% side b\.wav$/);
  await page.press('Escape');
  await page.statusIs('Cancelling…');
  writeFileSync(join(folder, 'release'), '');
  await page.statusIs('cancelled');
  assert.deepEqual(await page.status(), ['cancelled', 'status error']);
  assert.equal(await page.text('files'), list);
});

test('the release form shows the program\'s refusals as it words them, then the release found', async () => {
  await page.toReleaseForm();
  const kind = async (value) => (await page.driver.findElement({ css: `#kind option[value=${value}]` })).click();
  const field = async () => page.driver.findElement({ css: '#text' });
  // Empties the field by keys, as the page hears typing only.
  const empty = async () => {
    const length = await page.js('return document.querySelector("#text").value.length');
    await (await field()).sendKeys(Key.END, ...Array(length).fill(Key.BACK_SPACE));
  };
  await kind('release');
  await empty();
  await (await field()).sendKeys(Key.ENTER);
  await page.statusIs('enter a Discogs release ID or URL');
  await kind('barcode');
  await (await field()).sendKeys('12a', Key.ENTER);
  await page.statusIs("'12a' is not a barcode: give its digits");
  assert.deepEqual(await page.status(), ["'12a' is not a barcode: give its digits", 'status error']);
  await kind('release');
  await empty();
  await (await field()).sendKeys('4242', Key.ENTER);
  await page.waitFor(page.shows('release-line'), 'the release');
  assert.equal(await page.text('release-line'), 'The Testers – Window Sides · 2024 · Discogs 4242');
  await page.press('Escape');
  await page.waitFor('return !!document.querySelector("#text")', 'the form again');
  assert.equal(await page.js('return document.querySelector("#text").value'), '4242');
  assert.equal(await page.text('attribution'), '');
  await page.press('Escape');
  await page.waitFor(page.shows('files'), 'the files screen');
});

test('Esc ends a find that waits on Discogs at once and returns to the form', async (t) => {
  await page.toReleaseForm();
  await (await page.driver.findElement({ css: '#kind option[value=release]' })).click();
  const find = async (id) => {
    const field = await page.driver.findElement({ css: '#text' });
    const length = await page.js('return document.querySelector("#text").value.length');
    await field.sendKeys(Key.END, ...Array(length).fill(Key.BACK_SPACE), id, Key.ENTER);
    await page.waitFor('return [...document.querySelectorAll(".title")].some((t) => t.textContent.startsWith("Finding the release"))', 'the loading screen');
  };
  // Esc, and the time until the status says so and the form is back, measured in the page, where
  // WebDriver's polling adds nothing.
  const cancelled = async (t, id) => {
    await page.js(`
      window.__cancelTook = null;
      const back = () => !!document.querySelector("#text")
        && document.querySelector(".footer .status").textContent.trim() === "cancelled";
      const pressed = performance.now();
      const watch = new MutationObserver(() => {
        if (!back()) return;
        window.__cancelTook = performance.now() - pressed;
        watch.disconnect();
      });
      watch.observe(document.body, { subtree: true, childList: true, characterData: true });
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true }));`);
    try {
      await page.waitFor('return window.__cancelTook !== null', 'the form again, cancelled');
    } catch (failure) {
      assert.fail(`${failure.message}; the status reads "${(await page.status())[0]}"`);
    }
    const took = Math.round(await page.js('return window.__cancelTook'));
    t.diagnostic(`release ${id}: back on the form ${took} ms after Esc`);
    // Half a second at most; the rest is room for a machine busy with other builds.
    assert.ok(took < 1500, `back on the form ${took} ms after Esc`);
    assert.equal(await page.js('return document.querySelector("#text").value'), id);
  };
  // Release 6161 is rate-limited for a minute: the wait shows, and Esc does not sit it out.
  await find('6161');
  await page.waitFor('return document.querySelector("[data-id=progress-text]")?.textContent === "Discogs asks us to slow down; trying again in 60 s…"', 'the wait');
  await cancelled(t, '6161');
  // Release 5151 never answers; the pause lets the request past its pacing and under way.
  await find('5151');
  await new Promise((resolve) => setTimeout(resolve, 3000));
  await cancelled(t, '5151');
  await page.press('Escape');
  await page.waitFor(page.shows('files'), 'the files screen');
});
