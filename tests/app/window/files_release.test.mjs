// The files, loading and release screens in the real window: the texts of their flows, the bars,
// cancelling, and names with markup shown as text. The program's replies are scripted inside the
// page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Key } from 'selenium-webdriver';
import { usePage } from './real_page.mjs';
import { calls } from './scripted_program.mjs';

const page = usePage();

function candidate(id, title, match) {
  return { id, url: `https://www.discogs.com/release/${id}`, title, year: 1979, country: 'UK', label: null, format: 'Vinyl', match };
}

test('Enter with no files asks for some; markup in names and titles shows as text', async () => {
  await page.fresh({
    replies: {
      set_files: { value: { files: [{ path: '/r/<b>x</b>.wav', name: '<b>x</b>.wav', size: 1500000 }], saved_release: 42, guesses: [] } },
      find_release: { value: {
        release: { id: 42, url: 'https://www.discogs.com/release/42', artist: 'A', title: '<i>B</i>', year: null, country: null, label: null,
          formats: ['Vinyl'], line: 'A – <i>B</i>', tracks: [], sides: [], has_cover: true, attribution: 'Data provided by Discogs.' },
        from: 'the release given', durations_note: null, candidates: null, auto: null, attribution: '' } },
    },
  });
  await page.press('Enter');
  await page.statusIs('Open some recordings first (Ctrl+O).');
  assert.deepEqual(await page.status(), ['Open some recordings first (Ctrl+O).', 'status error']);
  await page.openFiles();
  assert.match(await page.text('files'), /1 <b>x<\/b>\.wav 1\.5 MB/);
  assert.equal(await page.js('return document.querySelectorAll("[data-id=files] b").length'), 0);
  await page.toReleaseForm();
  await page.press('Enter');
  await page.waitFor('return !!document.querySelector("[data-id=release-line]")', 'the release');
  assert.equal(await page.text('release-line'), 'A – <i>B</i>');
  assert.equal(await page.js('return document.querySelectorAll("[data-id=screen] i").length'), 0);
  assert.deepEqual(await page.status(), ['Using the release given.', 'status note']);
});

test('loading draws one bar per file in file order; Esc cancels back to the kept list', async () => {
  const reading = (file, name, fraction) => ({ step: 'reading', file, of: 2, name, fraction });
  await page.fresh({
    hold: ['load_recordings'],
    progress: { load_recordings: [reading(1, 'b.wav', 0.0125), reading(0, 'a.wav', 0.5)] },
    replies: { load_recordings: { error: 'cancelled' }, cancel: { value: null } },
  });
  await page.openFiles();
  const list = await page.text('files');
  await page.press('Enter');
  await page.waitFor('return document.querySelectorAll("[data-id=progress] li").length === 2', 'two bars');
  const bars = await page.js('return [...document.querySelectorAll("[data-id=progress] li")].map((li) => li.textContent)');
  assert.deepEqual(bars, [
    `${'█'.repeat(20)}${'░'.repeat(20)}  50% a.wav`,
    `█${'░'.repeat(39)}   1% b.wav`,
  ]);
  assert.equal(await page.text('legend'), 'Esc cancel');
  await page.driver.actions().sendKeys(Key.ESCAPE).perform();
  await page.statusIs('Cancelling…');
  assert.equal((await calls(page.driver, 'cancel')).length, 1);
  await page.js('window.__program.release()');
  await page.statusIs('cancelled');
  assert.deepEqual(await page.status(), ['cancelled', 'status error']);
  assert.equal(await page.text('files'), list);
});

test('the release screen: presets in order, the best match selected and padded, texts verbatim, Esc walks back', async () => {
  await page.fresh({
    replies: {
      find_release: { value: {
        release: null, from: null, durations_note: null, auto: 1, attribution: 'Data provided by Discogs.',
        candidates: [
          candidate(7, 'A - First', { kind: 'side_count', sides: 2, files: 1 }),
          candidate(8, 'A - Second', { kind: 'scored', secs_per_side: 1.25 }),
          candidate(9, 'A - Third', null),
        ],
      } },
    },
  });
  await page.openFiles();
  await page.press('Enter');
  await page.waitFor('return !!document.querySelector("#kind")', 'the release form');
  assert.deepEqual(await page.js('return [...document.querySelectorAll("#kind option")].map((o) => o.textContent.trim())'), [
    'Release ID or URL', 'Search (Artist - Title, or any words)', 'Barcode', 'Catalog number', 'Guess from the file and folder names',
  ]);
  await page.press('Enter');
  await page.waitFor('return !!document.querySelector("[data-id=candidates]")', 'the candidates');
  assert.deepEqual(await page.status(), ['The best match is selected.', 'status note']);
  assert.deepEqual(await page.js('return [...document.querySelectorAll("[data-id=candidates] li")].map((li) => [li.textContent, li.className])'), [
    ['  2 sides for 1 file  A – First · 1979 · UK · Vinyl', ''],
    ['> ±1.3 s/side         A – Second · 1979 · UK · Vinyl', 'cursor'],
    ['                      A – Third · 1979 · UK · Vinyl', ''],
  ]);
  // Three moves in one turn draw once.
  const drawings = await page.drawings(`
    for (const key of ['ArrowUp', 'ArrowDown', 'ArrowDown']) {
      window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    }`);
  assert.equal(drawings, 1);
  assert.equal(await page.js('return document.querySelector("[data-id=candidates] li.cursor").dataset.index'), '2');
  await page.driver.actions().sendKeys(Key.ESCAPE).perform();
  await page.waitFor('return !!document.querySelector("#kind")', 'the form again');
  assert.equal(await page.text('attribution'), '');

  // The program's refusals show as it words them.
  for (const text of ['enter a Discogs release ID or URL', "'12a' is not a barcode: give its digits"]) {
    await page.js('window.__program.config.replies.find_release = { error: arguments[0] }', text);
    await page.press('Enter');
    await page.statusIs(text);
    assert.deepEqual(await page.status(), [text, 'status error']);
  }
  await page.press('Escape');
  await page.waitFor('return !!document.querySelector("[data-id=files]")', 'the files screen');
});
