// The write screen in the real window with the program's replies scripted inside the page: the
// settings' presets, choices kept over them, progress, cancelling, the summary and starting over.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage } from './real_page.mjs';
import { calls, installScriptedProgram } from './scripted_program.mjs';

const page = usePage();

const SUMMARY = {
  release_line: 'Artist – Album (1979)',
  tracks: [
    { path: '/music/Artist/1979 - Album/A1 One.flac', position: 'A1', title: 'One', flagged: true, hidden: false },
    { path: '/music/Artist/1979 - Album/A2 Two.flac', position: 'A2', title: 'Two', flagged: false, hidden: false },
    { path: '/music/Artist/1979 - Album/B1 Three.flac', position: 'B1', title: 'Three', flagged: true, hidden: false },
  ],
  covers: [],
  formats: ['FLAC 16-bit 44.1 kHz stereo'],
  normalized: 'Normalized: +3.46 dB (album peak to -1 dBFS)',
  dither: null,
  cover: 'No cover art: Discogs has no image for this release',
  warnings: [],
  need_review: ['A1 One', 'B1 Three'],
  missing_sides: 0,
  attribution: 'Data provided by Discogs. https://www.discogs.com/release/1',
};

const DEFAULTS = {
  out_dir: '/rec', template: '{albumartist}/{year} - {album}/{discprefix}{track} {title}.{ext}',
  tracks: 3, flac: false, normalize: true, true_peak: false, to_24_bit: false,
};

async function accept() {
  await page.press('Enter');
  await page.waitFor('return document.querySelector("[data-id=write-title]")?.textContent.includes("3 tracks")', 'the presets');
}

const checked = () => page.js(`return Object.fromEntries([...document.querySelectorAll('[data-id=write-options] input[type=checkbox], [data-id=write-options] input[type=radio]')]
  .map((box) => [box.name === 'format' ? box.value : box.name, [box.checked, box.disabled]]))`);

test('presets, a kept format and folder, a cancelled write, the summary and starting over', async () => {
  await installScriptedProgram(page.driver, { defaults: DEFAULTS, summary: SUMMARY, hold: ['write_tracks'],
    progress: { write_tracks: [{ step: 'measuring' }] } });
  await page.toReview();
  await accept();
  assert.deepEqual(await checked(), {
    flac: [false, false], wav: [true, false], normalize: [true, false], true_peak: [false, false],
    to_24_bit: [false, false], overwrite: [false, false],
  });
  assert.equal(await page.js('return document.querySelector("#out_dir").placeholder'), '/rec');
  assert.equal(await page.text('template'), 'then {albumartist}/{year} - {album}/{discprefix}{track} {title}.{ext}');
  assert.equal(await page.text('legend'), '⏎ write the tracks · Esc back to review · Tab next option');

  // FLAC picked, Esc to the review, accepted again: FLAC stays although the settings say WAV.
  await (await page.driver.findElement({ css: 'input[value=flac]' })).click();
  await (await page.driver.findElement({ css: 'input[name=normalize]' })).click();
  await page.waitFor('return document.querySelector("input[name=true_peak]").disabled', 'true peak waiting for normalize');
  await page.press('Escape');
  await page.waitFor('return !!document.querySelector("[data-id=wave-canvas]")', 'the review');
  await accept();
  assert.deepEqual((await checked()).flac, [true, false]);
  assert.deepEqual((await checked()).normalize, [false, false]);
  const folder = await page.driver.findElement({ css: '#out_dir' });
  await folder.sendKeys('/music');

  // Esc while writing cancels back to the options, which stay.
  await page.press('Enter');
  await page.waitFor('return document.querySelector("[data-id=progress-text]")?.textContent === "Measuring the album peak…"', 'the progress');
  await page.press('Escape');
  await page.statusIs('cancelled; nothing written');
  assert.ok(await page.js('return !!document.querySelector("[data-id=write-options]")'));
  assert.deepEqual((await checked()).flac, [true, false]);
  assert.equal(await page.js('return document.querySelector("#out_dir").value'), '/music');

  // Written: the summary, the flagged tracks and the status.
  await page.js('window.__program.config.hold = []');
  await page.press('Enter');
  await page.waitFor('return !!document.querySelector("[data-id=summary-line]")', 'the summary');
  assert.deepEqual((await calls(page.driver, 'write_tracks')).at(-1).options, {
    flac: true, normalize: false, true_peak: false, to_24_bit: false, out_dir: '/music', overwrite: false,
  });
  assert.equal(await page.text('summary-line'), 'Artist – Album (1979)');
  assert.deepEqual(await page.js('return [...document.querySelectorAll("[data-id=written] li")].map((li) => [li.textContent, li.className])'), [
    ['  /music/Artist/1979 - Album/A1 One.flac !', 'flagged'],
    ['  /music/Artist/1979 - Album/A2 Two.flac', ''],
    ['  /music/Artist/1979 - Album/B1 Three.flac !', 'flagged'],
  ]);
  assert.equal(await page.text('need-review'), '2 track(s) need review (cuts marked !):');
  assert.deepEqual(await page.status(), ['2 track(s) need review (marked !).', 'status note']);
  // One phrase with one key, its blanks single as written.
  assert.deepEqual(await page.js(`const legend = document.querySelector('[data-id=legend]');
    return [legend.textContent, legend.querySelectorAll('.entry').length, [...legend.querySelectorAll('kbd')].map((k) => k.textContent)]`),
  ['⏎ start over with other recordings', 1, ['⏎']]);

  // Starting over keeps the folder; the format comes from the settings again.
  await page.press('Enter');
  await page.waitFor('return !!document.querySelector("[data-id=quick-start]")', 'the files screen');
  assert.equal(await page.text('attribution'), '');
  await page.toReview();
  await accept();
  assert.equal(await page.js('return document.querySelector("#out_dir").value'), '/music');
  assert.deepEqual((await checked()).wav, [true, false]);
});
