// Opening the input in the test program while the user moves on: every opening takes a second and
// a half, so Esc and a second ⏎ come while it runs. The fake input logs each opening and closing.
// Then a recording whose countdown Esc stops.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { findForRecording, statusText, useProgram, watchStatus } from './program_session.mjs';

const page = useProgram({ env: { SONDREL_TEST_INPUT_DELAY_MS: '1500' } });

/** Waits until the input's log has `count` lines; answers them. */
async function logOf(count) {
  for (let i = 0; i < 400 && page.inputLog().length < count; i += 1) await sleep(25);
  return page.inputLog();
}

/** Counts in window.__failedShown whether the record screen ever showed its failure. */
const watchFailure = `
  window.__failedShown = 0;
  new MutationObserver(() => {
    if (document.querySelector('[data-id=record-error]')) window.__failedShown += 1;
  }).observe(document.body, { subtree: true, childList: true });`;

test('Esc while the input opens: the page stays on the release, and the input that opens is closed', async () => {
  await findForRecording(page);
  const before = page.inputLog().length;
  await page.press('Enter');
  await page.until('return /Opening the input device…/.test(document.querySelector("[data-id=screen]").textContent)', 'the opening');
  await page.press('Escape');
  await page.until(page.shows('release-line'), 'the release');
  assert.deepEqual((await logOf(before + 2)).slice(before), ['open', 'close']);
  assert.equal(await page.js(page.shows('ready')), false);
  assert.equal(await page.js(page.shows('release-line')), true);
});

test('two openings at once: only the later one is used, the earlier is closed and its refusal never shown', async () => {
  const before = page.inputLog().length;
  await page.js(watchFailure);
  await page.press('Enter');
  await page.until('return /Opening the input device…/.test(document.querySelector("[data-id=screen]").textContent)', 'the opening');
  await page.press('Escape');
  await page.until(page.shows('release-line'), 'the release');
  await page.press('Enter');
  await page.until(page.shows('ready'), 'the ready panel', 30000);
  // The earlier opening may end before or after the later one starts.
  assert.deepEqual((await logOf(before + 3)).slice(before).sort(), ['close', 'open', 'open']);
  await sleep(300);
  assert.equal(await page.js('return window.__failedShown'), 0);
  assert.doesNotMatch((await page.status())[0], /superseded/);
  assert.equal(await page.text('format'), '24-bit / 96 kHz stereo WAV');
  assert.equal(page.inputLog().length, before + 3, 'the input in use stays open');
});

test('Esc in the countdown keeps recording: a note, the countdown gone and no new one; ⏎ then stops', async () => {
  await page.js(watchStatus);
  await page.press('Enter');
  await page.until(page.shows('recording-side'), 'the recording', 30000);
  await page.until(`return ${statusText.slice(7)}.includes("looks finished · stopping in")`, 'the countdown', 60000);
  await page.press('Escape');
  await page.until(`${statusText} === "Still recording; stop it with ⏎."`, 'the note');
  assert.deepEqual(await page.status(), ['Still recording; stop it with ⏎.', 'status note']);
  assert.equal(await page.text('legend'), '⏎ stop and review · Esc discard');
  const counted = (await page.js('return window.__statuses')).length;
  await sleep(6000);
  const later = (await page.js('return window.__statuses')).slice(counted);
  assert.ok(!later.some((s) => s.includes('looks finished')), later.join('\n'));
  await page.press('Enter');
  await page.until(page.shows('wave-canvas') + ' && !document.querySelector("[data-id=recording-side]")', 'the review', 120000);
  assert.doesNotMatch((await page.status())[0], /Stopped after the last side/);
});
