// The write screen over the shipped program's own commands, in the real window: a sox-made
// two-side album read, matched to release 4242 on the fake Discogs server, analyzed, accepted and
// written as FLAC, which flac and metaflac then judge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { openAlbumReview, useRelease4242Album } from './album_road.mjs';
import { programBinary } from './harness.mjs';
import { usePage } from './real_page.mjs';

const page = usePage({ binary: programBinary });
const lp = useRelease4242Album('write-program');

/** Every file under a folder, by its path relative to it. */
function filesUnder(root) {
  try {
    return readdirSync(root, { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile())
      .map((entry) => join(entry.parentPath ?? entry.path, entry.name));
  } catch {
    return [];
  }
}

function tagsOf(path) {
  const text = execFileSync('metaflac', ['--export-tags-to=-', path], { encoding: 'utf8' });
  return Object.fromEntries(text.trim().split('\n').map((line) => {
    const at = line.indexOf('=');
    return [line.slice(0, at), line.slice(at + 1)];
  }));
}

async function acceptReview() {
  await page.press('Enter');
  await page.waitFor('return document.querySelector("[data-id=write-title]")?.textContent.trim() === "Write 4 tracks"', 'the write form');
}

test('writing the accepted review as FLAC: a cancel writes nothing, then the tracks pass flac -t with their tags', async () => {
  await openAlbumReview(page, lp.sides);
  await acceptReview();
  const format = () => page.js('return [document.querySelector("input[value=flac]").checked, document.querySelector("input[value=wav]").checked]');
  assert.deepEqual(await format(), [true, false], 'FLAC, as the settings say');
  // A format picked stays over the settings' when the review is accepted again.
  await (await page.driver.findElement({ css: 'input[value=wav]' })).click();
  await page.press('Escape');
  await page.waitFor(page.shows('wave-canvas'), 'the review');
  await acceptReview();
  assert.deepEqual(await format(), [false, true]);
  await (await page.driver.findElement({ css: 'input[value=flac]' })).click();
  await page.waitFor('return document.querySelector("input[value=flac]").checked', 'FLAC chosen');
  const out = join(lp.folder, 'music');
  await (await page.driver.findElement({ css: '#out_dir' })).sendKeys(out);

  // Esc while the tracks are written cancels: back to the options, kept, and no file anywhere.
  await page.press('Enter');
  await page.waitFor('return /^(Measuring|Writing)/.test(document.querySelector("[data-id=progress-text]")?.textContent ?? "")', 'the writing', 60000);
  await page.press('Escape');
  await page.statusIs('cancelled; nothing written');
  assert.deepEqual(await page.status(), ['cancelled; nothing written', 'status error']);
  assert.equal(await page.js('return document.querySelector("#out_dir")?.value'), out);
  assert.deepEqual(filesUnder(out), []);

  await page.press('Enter');
  await page.waitFor('return !!document.querySelector("[data-id=summary-line]")', 'the summary', 60000);
  assert.equal(await page.js('return document.querySelector("[data-id=summary-line]").textContent.trim()'), 'The Testers – Window Sides · 2024 · Discogs 4242');
  assert.equal(await page.js('return document.querySelector("[data-id=format]").textContent.trim()'), 'Format: FLAC 16-bit / 44.1 kHz stereo');
  // Accepting cleared every flag, so no track is left to review.
  assert.equal(await page.js('return !!document.querySelector("[data-id=need-review]")'), false);
  assert.deepEqual(await page.status(), ['', 'status']);

  const album = join(out, 'The Testers', '2024 - Window Sides');
  const written = [
    ['01 First.flac', 'First', '1'],
    ['02 Second.flac', 'Second', '2'],
    ['03 Third.flac', 'Third', '3'],
    ['04 Fourth.flac', 'Fourth', '4'],
  ];
  assert.deepEqual(filesUnder(out).sort(), written.map(([name]) => join(album, name)));
  assert.deepEqual(await page.js('return [...document.querySelectorAll("[data-id=written] li")].map((li) => li.textContent)'),
    written.map(([name]) => `  ${join(album, name)}`));
  for (const [name, title, number] of written) {
    const path = join(album, name);
    execFileSync('flac', ['-t', '-s', path]);
    const tags = tagsOf(path);
    assert.deepEqual(
      [tags.TITLE, tags.ARTIST, tags.ALBUM, tags.DATE, tags.TRACKNUMBER, tags.TRACKTOTAL, tags.DISCOGS_RELEASE_ID],
      [title, 'The Testers', 'Window Sides', '2024', number, '4', '4242'], name);
  }

  // Starting over keeps the folder for the next album, here the same one read anew.
  await page.press('Enter');
  await page.waitFor('return !!document.querySelector("[data-id=quick-start]")', 'the files screen');
  assert.equal(await page.js('return document.querySelector("[data-id=attribution]").textContent.trim()'), '');
  await openAlbumReview(page, lp.sides);
  await acceptReview();
  assert.equal(await page.js('return document.querySelector("#out_dir").value'), out);

  // Back to the review, which has no edits: quitting leaves at once with the note.
  await page.press('Escape');
  await page.waitFor('return !!document.querySelector("[data-id=wave-canvas]")', 'the review');
  await page.press('q');
  await page.statusIs('Nothing written. Edited cuts are kept next to the recordings.');
  assert.ok(await page.js('return !!document.querySelector("[data-id=quick-start]")'));
});
