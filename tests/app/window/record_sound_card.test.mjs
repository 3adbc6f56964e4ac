// The record road of the shipped program through ALSA itself, on a machine without sound hardware:
// the test's home holds an .asoundrc whose default PCM is ALSA's file plugin reading a prepared
// side (lead-in groove, two tracks, a third opening with a long quiet intro, run-out groove, then
// the needle up) over a PCM that keeps the clock as a sound card would. The program's own capture,
// meters, live view, automatic stop, review and write run on it; playback goes the same way into
// nothing. Release 4242 comes from a stand-in for the Discogs API.
import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { releaseJson, startDiscogs } from './album.mjs';
import { removeFolder, scratchFolder } from './harness.mjs';
import { startPage } from './real_page.mjs';
import { findForRecording, statusText, untilOn, watchStatus } from './program_session.mjs';

const pacedPcm = process.env.SONDREL_PACED_PCM;
if (!pacedPcm) throw new Error('SONDREL_PACED_PCM names the paced ALSA PCM plugin');

const RATE = 44100;
// The side, in seconds: the needle not yet down (the input opens, and hears, before the recording
// starts), lead-in groove, A1, a gap, A2, a gap, A3 (a 24 s intro about 20 dB under the music, then
// the music), run-out groove. Its listing puts each gap with the track before it.
const BEFORE_DROP = 10;
const LEAD_IN = 2;
const GAP = 2;
const TRACKS = [25, 25];
const INTRO = 24;
const LAST_MUSIC = 4;
const RUN_OUT = 4;
const LISTED = [[TRACKS[0] + GAP, TRACKS[1] + GAP, INTRO + LAST_MUSIC]];
const MUSIC_END = BEFORE_DROP + LEAD_IN + TRACKS[0] + GAP + TRACKS[1] + GAP + INTRO + LAST_MUSIC;
const SIDE_SECS = MUSIC_END + RUN_OUT;

function sox(...args) {
  execFileSync('sox', args, { stdio: ['ignore', 'ignore', 'inherit'] });
}

/**
 * Writes the side as raw 16-bit stereo at 44.1 kHz, as the program records it: music is pink noise
 * at -12 dB, the intro phrases of 1.5 s at -34 dB with short dips to the groove between them, the
 * groove white noise at -60 dB. The needle lifts at the file's end: ALSA then hears silence.
 */
function makeSide(folder) {
  const pieces = [];
  const piece = (secs, kind, gain) => {
    const path = join(folder, `piece-${pieces.length}.wav`);
    // Each piece's noise its own (no -R), so that no stretch of the side repeats another.
    sox('-D', '-n', '-r', String(RATE), '-c', '2', '-b', '16', path,
      'synth', String(secs), kind, 'gain', String(gain));
    pieces.push(path);
  };
  const groove = (secs) => piece(secs, 'whitenoise', -60);
  const silence = join(folder, 'piece-silence.wav');
  sox('-D', '-n', '-r', String(RATE), '-c', '2', '-b', '16', silence, 'trim', '0', String(BEFORE_DROP));
  pieces.push(silence);
  groove(LEAD_IN);
  piece(TRACKS[0], 'pinknoise', -12);
  groove(GAP);
  piece(TRACKS[1], 'pinknoise', -12);
  groove(GAP);
  for (let t = 0; t + 2.2 <= INTRO; t += 2.2) {
    groove(0.7);
    piece(1.5, 'pinknoise', -34);
  }
  groove(INTRO - Math.floor(INTRO / 2.2) * 2.2);
  piece(LAST_MUSIC, 'pinknoise', -12);
  groove(RUN_OUT);
  const side = join(folder, 'side.raw');
  sox('-D', '-R', ...pieces, '-t', 'raw', '-e', 'signed', '-b', '16', side);
  pieces.forEach((path) => rmSync(path));
  return side;
}

const asoundrc = (side) => `# The test's sound card: the prepared side heard, what is played dropped, both at the clock's pace.
pcm_type.sondrel_paced { lib "${pacedPcm}" }
pcm.paced { type sondrel_paced }
pcm.!default {
  type file
  slave.pcm "paced"
  file "/dev/null"
  infile "${side}"
  format "raw"
}
`;

const scratch = {};
let page;
let discogs;

before(async () => {
  scratch.folder = scratchFolder('sound-card');
  scratch.home = join(scratch.folder, 'home');
  scratch.recordings = join(scratch.folder, 'recordings');
  scratch.out = join(scratch.folder, 'out');
  const config = join(scratch.folder, 'config');
  for (const folder of [scratch.home, scratch.recordings, scratch.out, config]) mkdirSync(folder);
  scratch.side = makeSide(scratch.folder);
  writeFileSync(join(scratch.home, '.asoundrc'), asoundrc(scratch.side));
  writeFileSync(join(config, 'config.toml'), [
    `record-dir = ${JSON.stringify(scratch.recordings)}`,
    `output-dir = ${JSON.stringify(scratch.out)}`,
    'record-rate = 44100',
    'record-bits = 16',
    '',
  ].join('\n'));
  discogs = await startDiscogs({ 4242: releaseJson(4242, LISTED) });
  page = await startPage({
    home: scratch.home,
    env: {
      SONDREL_CONFIG_DIR: config,
      SONDREL_CACHE_DIR: join(scratch.folder, 'cache'),
      SONDREL_DISCOGS_URL: discogs.url,
    },
  });
});

after(async () => {
  await page?.stop({ keepHome: true });
  discogs?.stop();
  if (scratch.folder) removeFolder(scratch.folder);
});

/** Where the first frame that is not silent starts, in bytes of 16-bit stereo. */
function firstSound(bytes) {
  for (let at = 0; at + 4 <= bytes.length; at += 4) {
    if (bytes.readUInt32LE(at) !== 0) return at;
  }
  return bytes.length;
}

/** The data of a 16-bit WAV file the program wrote (its header is 44 bytes). */
function wavData(path) {
  const bytes = readFileSync(path);
  assert.equal(bytes.toString('latin1', 36, 40), 'data');
  return bytes.subarray(44, 44 + bytes.readUInt32LE(40));
}

test('a side recorded from the sound card keeps its quiet intro, stops by itself after it, and is written', async () => {
  const until = untilOn(page);
  await findForRecording({ ...page, until });
  await page.press('Enter');
  await until(page.shows('ready'), 'the ready panel', 30000);
  assert.equal(await page.text('format'), '16-bit / 44.1 kHz stereo WAV');

  // Every status line and the loudest meter reading while the side plays.
  await page.js(watchStatus);
  await page.js(`
    window.__loudest = -Infinity;
    setInterval(() => {
      const readout = document.querySelector('[data-id="meter-0"] .db')?.textContent ?? '';
      const db = Number.parseFloat(readout);
      if (Number.isFinite(db)) window.__loudest = Math.max(window.__loudest, db);
      const tracks = document.querySelector('[data-id="tracks"]');
      if (tracks && document.querySelector('[data-id="recording-side"]')) window.__tracks = tracks.innerText;
    }, 100);`);
  await page.press('Enter');
  await until(page.shows('recording-side'), 'the recording', 30000);
  await until(page.shows('wave-canvas') + ' && !document.querySelector("[data-id=recording-side]")', 'the review', (SIDE_SECS + 60) * 1000);

  const statuses = await page.js('return window.__statuses');
  const countdown = statuses.filter((s) => s.includes('looks finished'));
  assert.deepEqual(countdown, [5, 4, 3, 2, 1].map((n) => `Side A looks finished · stopping in ${n} · Esc keeps recording`),
    statuses.join('\n'));
  assert.match((await page.status())[0], /^Stopped after the last side\./);
  assert.ok(await page.js('return window.__loudest') > -20, 'the meters showed the music');

  // What was recorded is the side itself from before the needle's drop, sample for sample, then
  // the silence of the needle up.
  const [recorded] = readdirSync(scratch.recordings);
  assert.equal(recorded, 'Test Artist - Test Album.wav');
  const data = wavData(join(scratch.recordings, recorded));
  const side = readFileSync(scratch.side);
  const played = side.subarray(firstSound(side));
  const heard = data.subarray(firstSound(data));
  assert.ok(firstSound(data) > 0, 'the recording starts before the needle drops');
  // The stop came 20 s after the last music and the countdown's 5 s, not before.
  const after = (heard.length - played.length) / (RATE * 4);
  assert.ok(after >= 20 + 5 - RUN_OUT - 1 && after < 60, `${after} s recorded after the side`);
  const differs = played.findIndex((byte, i) => byte !== heard[i]);
  assert.equal(differs, -1, `the recording differs from the side ${differs / (RATE * 4)} s into it`);
  assert.ok(heard.subarray(played.length).every((b) => b === 0), 'silence after the side');

  // The live view found both gaps: the last track starts before its intro.
  const rows = await page.js('return window.__tracks');
  assert.match(rows, /✓\s*A2/, rows);
  assert.match(rows, /✓\s*A3/, rows);
  const [, minutes, seconds] = /A3\s+Track A3\s+[\d:.]+\s+(\d+):([\d.]+)/.exec(rows) ?? [];
  assert.ok(Number(minutes) * 60 + Number(seconds) >= INTRO + LAST_MUSIC, rows);

  // Played in the review through the sound card into nothing, taking as long as it plays: "."
  // plays the 3 s after the marker to their end.
  await page.keys('.');
  const playing = Date.now();
  await until(`${statusText} === "Playing · Esc stops"`, 'the playing');
  await until(`${statusText} !== "Playing · Esc stops"`, 'the end of the range', 20000);
  assert.ok(Date.now() - playing >= 2900, `played ${Date.now() - playing} ms of 3 s`);

  await page.press('Enter');
  await until(`return !!document.querySelector("[data-id=write-options]") || (${statusText.slice(7)}).endsWith("(y/n)")`, 'the write options or a question');
  if (!(await page.js(page.shows('write-options')))) await page.press('y');
  await until(page.shows('write-options'), 'the write options');
  await page.press('Enter');
  await until(page.shows('summary-line'), 'the summary', 120000);
  const written = await page.js('return [...document.querySelectorAll("[data-id=written] li")].map((li) => li.textContent.trim().replace(/ !$/, ""))');
  const flacs = written.filter((path) => path.endsWith('.flac')).sort();
  assert.equal(flacs.length, 3, written.join('\n'));
  for (const path of flacs) execFileSync('flac', ['-t', '-s', path]);
  // The last track holds its quiet intro and its music.
  const lasts = (path) => Number(execFileSync('metaflac', ['--show-total-samples', path], { encoding: 'utf8' })) / RATE;
  assert.ok(lasts(flacs[2]) >= INTRO + LAST_MUSIC, `the last track lasts ${lasts(flacs[2])} s`);
});
