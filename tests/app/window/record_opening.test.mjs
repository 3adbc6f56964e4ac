// Opening the input in the test program while the user moves on: every opening takes a second and
// a half, so Esc and a second ⏎ come while it runs. The fake input logs each opening and closing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { findForRecording, shows, startProgram } from './program_session.mjs';

let page;
before(async () => {
  page = await startProgram({ env: { SONDREL_TEST_INPUT_DELAY_MS: '1500' } });
  await findForRecording(page);
});
after(async () => {
  await page?.stop();
});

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
  const before = page.inputLog().length;
  await page.press('Enter');
  await page.until('return /Opening the input device…/.test(document.querySelector("[data-id=screen]").textContent)', 'the opening');
  await page.press('Escape');
  await page.until(shows('release-line'), 'the release');
  assert.deepEqual((await logOf(before + 2)).slice(before), ['open', 'close']);
  assert.equal(await page.js(shows('ready')), false);
  assert.equal(await page.js(shows('release-line')), true);
});

test('two openings at once: only the later one is used, the earlier is closed and its refusal never shown', async () => {
  const before = page.inputLog().length;
  await page.js(watchFailure);
  await page.press('Enter');
  await page.until('return /Opening the input device…/.test(document.querySelector("[data-id=screen]").textContent)', 'the opening');
  await page.press('Escape');
  await page.until(shows('release-line'), 'the release');
  await page.press('Enter');
  await page.until(shows('ready'), 'the ready panel', 30000);
  // The earlier opening may end before or after the later one starts.
  assert.deepEqual((await logOf(before + 3)).slice(before).sort(), ['close', 'open', 'open']);
  await sleep(300);
  assert.equal(await page.js('return window.__failedShown'), 0);
  assert.doesNotMatch((await page.status())[0], /superseded/);
  assert.equal(await page.text('format'), '24-bit / 96 kHz stereo WAV');
  assert.equal(page.inputLog().length, before + 3, 'the input in use stays open');
});
