// The recording road in the test program: release 4242 found for recording, the format changed in
// Settings from the ready screen, a recording discarded, and then both sides recorded from the
// fake input, followed live and stopped by the countdown after the last side, reviewed, accepted
// and written as FLAC that flac itself tests.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { findForRecording, statusText, useProgram, watchStatus } from './program_session.mjs';

const page = useProgram();

test('Settings from the ready screen closes the input; saved with ⏎, Esc gets it ready again at the new format', async () => {
  await findForRecording(page);
  await page.press('Enter');
  await page.until(page.shows('ready'), 'the ready panel', 30000);
  assert.equal(await page.text('format'), '24-bit / 96 kHz stereo WAV');
  assert.match(await page.text('screen'), /up to 2:04:14 in one WAV file/);
  assert.deepEqual(page.inputLog(), ['open']);

  await page.press(',', { code: 'Comma', ctrlKey: true });
  await page.until('return !!document.querySelector("form[data-id=settings] #record_rate")', 'the settings form');
  for (let i = 0; i < 200 && page.inputLog().length === 1; i += 1) await sleep(25);
  assert.deepEqual(page.inputLog(), ['open', 'close']);
  await page.js(`
    for (const [name, value] of [['record_rate', '44100'], ['record_bits', '16']]) {
      const list = document.querySelector('#' + name);
      list.value = value;
      list.dispatchEvent(new Event('change', { bubbles: true }));
    }`);
  await page.press('Enter');
  await page.until(`${statusText} === "Saved."`, 'Saved.');
  assert.deepEqual(await page.status(), ['Saved.', 'status note']);

  await page.press('Escape');
  await page.until(page.shows('ready'), 'the ready panel again', 30000);
  assert.equal(await page.text('format'), '16-bit / 44.1 kHz stereo WAV');
  assert.match(await page.text('screen'), /up to 6:45:41 in one WAV file/);
  assert.match(await page.text('sides'), /^Side A: 2 tracks, 0:39\s*Side B: 2 tracks, 0:41$/);
  assert.match(await page.text('screen'), /Then press ⏎ and drop the needle on side A\./);
  assert.deepEqual(page.inputLog(), ['open', 'close', 'open']);
});

test('Esc while recording asks; Y keeps recording, y discards the file and closes the input', async () => {
  await page.press('Enter');
  await page.until(page.shows('recording-side'), 'the recording', 30000);
  const question = `${statusText} === "Discard this recording? (y/n)"`;
  await page.press('Escape');
  await page.until(question, 'the question');
  await page.press('Y', { shiftKey: true });
  await page.until(`return ${statusText.slice(7)}.startsWith("Recording")`, 'recording again');
  await page.press('Escape');
  await page.until(question, 'the question again');
  await page.press('y');
  await page.until(`${statusText} === "Recording discarded."`, 'Recording discarded.', 30000);
  assert.equal(await page.js(page.shows('release-line')), true);
  assert.deepEqual(readdirSync(page.recordings), []);
  for (let i = 0; i < 200 && page.inputLog().length < 4; i += 1) await sleep(25);
  assert.deepEqual(page.inputLog(), ['open', 'close', 'open', 'close']);
});

test('two sides recorded, stopped after the last, reviewed, accepted and written as FLAC that passes flac -t', async () => {
  await page.press('Enter');
  await page.until(page.shows('ready'), 'the ready panel', 30000);
  await page.js(watchStatus);
  await page.press('Enter');
  await page.until(page.shows('recording-side'), 'the recording', 30000);
  await page.until(page.shows('wave-canvas') + ' && !document.querySelector("[data-id=recording-side]")', 'the review', 120000);

  const statuses = await page.js('return window.__statuses');
  const countdown = statuses.filter((s) => s.includes('looks finished'));
  assert.deepEqual(countdown, [5, 4, 3, 2, 1].map((n) => `Side B looks finished · stopping in ${n} · Esc keeps recording`),
    statuses.join('\n'));
  assert.ok(statuses.includes('Recording side B · ⏎ stops · Esc discards'), statuses.join('\n'));
  assert.match((await page.status())[0], /^Stopped after the last side\./);
  assert.match(await page.text('header'), /^Side A · 1\/2 · The Testers - Window Sides\.wav · 2 tracks/);
  assert.deepEqual(readdirSync(page.recordings), ['The Testers - Window Sides.wav']);
  assert.equal(page.inputLog().at(-1), 'close');

  // The review may ask first whether to write with cuts it is unsure of.
  await page.press('Enter');
  await page.until(`return !!document.querySelector("[data-id=write-options]") || (${statusText.slice(7)}).endsWith("(y/n)")`, 'the write options or a question');
  if (!(await page.js(page.shows('write-options')))) await page.press('y');
  await page.until(page.shows('write-options'), 'the write options');
  await page.press('Enter');
  await page.until(page.shows('summary-line'), 'the summary', 120000);
  const written = await page.js('return [...document.querySelectorAll("[data-id=written] li")].map((li) => li.textContent.trim().replace(/ !$/, ""))');
  const flacs = written.filter((path) => path.endsWith('.flac'));
  assert.equal(flacs.length, 4, written.join('\n'));
  for (const path of flacs) {
    assert.ok(path.startsWith(page.out), path);
    execFileSync('flac', ['-t', '-s', path]);
  }
});
