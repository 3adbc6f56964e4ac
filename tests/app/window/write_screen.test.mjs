// The review and write screens against the program itself: a sox-made two-side album, its release
// served by a Discogs stand-in, the settings' presets, writing with progress, cancelling, the
// summary, and the written files judged by flac and metaflac.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeAlbum, releaseJson, startDiscogs } from './album.mjs';
import { startPage } from './real_page.mjs';

const base = process.env.SONDREL_TEST_TMP || tmpdir();
mkdirSync(base, { recursive: true });
const scratch = mkdtempSync(join(base, 'write-'));
const RELEASE = 4242;
let discogs;
let page;
let album;

before(async () => {
  album = makeAlbum(join(scratch, 'rec'));
  discogs = await startDiscogs({ [RELEASE]: releaseJson(RELEASE, [[12, 14], [13, 11]]) });
  const config = join(scratch, 'config');
  mkdirSync(config, { recursive: true });
  writeFileSync(join(config, 'config.toml'), 'format = "wav"\nnormalize = true\n');
  page = await startPage({
    env: {
      SONDREL_CONFIG_DIR: config,
      SONDREL_CACHE_DIR: join(scratch, 'cache'),
      SONDREL_DISCOGS_URL: discogs.url,
      SONDREL_DISCOGS_TOKEN: 'test-token',
    },
  });
});

after(async () => {
  await page?.stop();
  discogs?.stop();
});

/** The shell's file dialog answers with the album; everything else goes to the program. */
async function chooseAlbumInDialog() {
  await page.js(`
    const paths = arguments[0];
    const realFetch = window.__realFetch ?? window.fetch.bind(window);
    window.__realFetch = realFetch;
    window.fetch = (url, init) => String(url) === '/ipc/plugin%3Adialog%7Copen'
      ? Promise.resolve(new Response(JSON.stringify(paths), { headers: { 'Content-Type': 'application/json' } }))
      : realFetch(url, init);`, album);
}

const screenTitle = () => page.js('return document.querySelector("[data-id=header]").textContent.replace(/\\s+/g, " ").trim()');

/** From any screen to the review of the album. */
async function review() {
  await chooseAlbumInDialog();
  await page.press('o', { code: 'KeyO', ctrlKey: true });
  await page.waitFor('return !!document.querySelector("[data-id=files]")', 'the files');
  await page.press('Enter');
  await page.waitFor('return !!document.querySelector("#kind")', 'the release form');
  await page.js(`
    const kind = document.querySelector('#kind');
    kind.value = 'release';
    kind.dispatchEvent(new Event('change'));`);
  await page.waitFor('return !!document.querySelector("#text")', 'the ID field');
  await page.js(`
    const text = document.querySelector('#text');
    text.value = arguments[0];
    text.dispatchEvent(new Event('input'));`, String(RELEASE));
  await page.press('Enter');
  await page.waitFor('return document.querySelector("[data-id=legend]").textContent.includes("analyze")', 'the release', 30000);
  await page.press('Enter');
  await page.waitFor('return !!document.querySelector("[data-id=wave-canvas]")', 'the review', 60000);
}

/** Enter on the review until the write screen shows (a first Enter may only list problems). */
async function accept() {
  for (let i = 0; i < 3 && !(await screenTitle()).startsWith('Write'); i += 1) {
    await page.press('Enter');
    try {
      await page.waitFor('return document.querySelector("[data-id=header]").textContent.includes("Write")', 'the write screen', 3000);
    } catch { /* the review answered with its problems first */ }
  }
  await page.waitFor('return !!document.querySelector("[data-id=write-options]")', 'the options');
}

const checked = () => page.js(`return Object.fromEntries([...document.querySelectorAll('[data-id=write-options] input[type=checkbox], [data-id=write-options] input[type=radio]')]
  .map((box) => [box.name === 'format' ? box.value : box.name, box.checked]))`);

test('the settings preset the form; a picked format and a typed folder stay; the tracks are written', async () => {
  await review();
  await accept();
  await page.waitFor('return document.querySelector("[data-id=write-title]").textContent.includes("4 tracks")', 'the defaults');
  assert.deepEqual(await checked(), {
    flac: false, wav: true, normalize: true, true_peak: false, to_24_bit: false, overwrite: false,
  });
  assert.match(await page.text('template'), /^then \{albumartist\}\/\{year\} - \{album\}\/\{discprefix\}\{track\} \{title\}\.\{ext\}$/);

  await (await page.driver.findElement({ css: 'input[value=flac]' })).click();
  await page.press('Escape');
  await page.waitFor('return !!document.querySelector("[data-id=wave-canvas]")', 'the review again');
  await accept();
  await page.waitFor('return document.querySelector("[data-id=write-title]").textContent.includes("4 tracks")', 'the defaults again');
  assert.equal((await checked()).flac, true, 'FLAC kept over the settings');

  const out = join(scratch, 'out');
  const folder = await page.driver.findElement({ css: '#out_dir' });
  await folder.sendKeys(out);
  await page.press('Enter');
  await page.waitFor('return !!document.querySelector("[data-id=summary-line]")', 'the summary', 120000);
  assert.match(await page.text('summary-line'), /Test Artist.*Test Album/);
  const written = await page.js('return [...document.querySelectorAll("[data-id=written] li")].map((li) => li.textContent)');
  const flacs = written.map((line) => line.trim().replace(/ !$/, '')).filter((path) => path.endsWith('.flac'));
  assert.equal(flacs.length, 4);
  for (const path of flacs) {
    assert.ok(path.startsWith(out), path);
    execFileSync('flac', ['-t', '-s', path]);
  }
  const tags = execFileSync('metaflac', ['--export-tags-to=-', flacs[0]], { encoding: 'utf8' });
  assert.match(tags, /^TITLE=Track A1$/m);
  assert.match(tags, /^ALBUM=Test Album$/m);
  assert.match(tags, /^ARTIST=Test Artist$/m);
  assert.match(await page.text('format'), /^Format: FLAC/);

  // Starting over keeps the folder for the next album.
  await page.press('Enter');
  await page.waitFor('return document.querySelector("[data-id=header]").textContent.includes("Sondrel")', 'the files screen');
  await review();
  await accept();
  assert.equal(await page.js('return document.querySelector("#out_dir").value'), out);
  assert.equal((await checked()).wav, true, 'the format comes from the settings again');
});

test('Esc while writing cancels: nothing written, back to the options with the text', async () => {
  if (!(await page.js('return !!document.querySelector("[data-id=write-options]")'))) {
    await review();
    await accept();
  }
  const out = join(scratch, 'cancelled');
  await page.js(`
    const field = document.querySelector('#out_dir');
    field.value = arguments[0];
    field.dispatchEvent(new Event('input'));`, out);
  await page.press('Enter');
  // Once the job reports, its cancel flag is the one Esc sets.
  await page.waitFor('return !!document.querySelector("[data-id=progress-text]")', 'the progress', 60000);
  await page.press('Escape');
  await page.waitFor('return !!document.querySelector("[data-id=write-options]")', 'the options', 60000);
  const [text, kind] = await page.status();
  assert.deepEqual([text, kind], ['cancelled; nothing written', 'status error']);
  let files = [];
  try { files = readdirSync(out, { recursive: true }); } catch { /* never made */ }
  assert.deepEqual(files.filter((name) => /\.(flac|wav)$/.test(name)), []);
});
