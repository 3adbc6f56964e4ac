// Measures, in the real window, the time from a review key press to the redrawn 8192-column
// waveform (performance.now() around the request and the draw) and to the animation frame that
// paints it, over the program's own commands on the sox-made album and over replies scripted
// inside the page, beside the window's own frame interval measured in the same run. The program
// reports when each call reached it and how long it took, so each trip the page waited for splits
// into the way to the program, the program's work and the way back.
// Run by hand, not by ctest; `scripts/bench review_window_bench` runs it on the optimised build:
//   SONDREL_TEST_APP=unused SONDREL_APP=<build>/src/sondrel \
//     SONDREL_TEST_PROGRAM=<build>/tests/app/window/sondrel_window_program \
//     node review_wave.measure.mjs [--runs N]
import { setTimeout as sleep } from 'node:timers/promises';
import { makeRelease4242Album, openAlbumReview } from './album_road.mjs';
import { programBinary, removeFolder, scratchFolder } from './harness.mjs';
import { startPage } from './real_page.mjs';

const runsAt = process.argv.indexOf('--runs');
const runs = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 41;
const wide = '[data-id=wave] { width: 8192px; }';

/** Min, median and 90th percentile of what was measured (a missing figure is left out). */
function figure(values) {
  const sorted = values.filter((v) => v !== null && !Number.isNaN(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return '-';
  const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `min ${pick(0).toFixed(1)}  median ${pick(0.5).toFixed(1)}  p90 ${pick(0.9).toFixed(1)} ms`;
}

/**
 * One key press, from its dispatch to the drawn waveform; the page's marks and the command trips
 * it saw, relative to the press. A redraw that never comes counts as NaN rather than ending the run.
 */
function pressOnce(driver, key) {
  return driver.executeAsyncScript(`
    const [key, done] = arguments;
    const trips = window.__trips;
    trips.length = 0;
    performance.clearMarks();
    const start = performance.now();
    const missed = setTimeout(() => done({ missed: true }), 5000);
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    // Done once drawn with nothing left in flight; a burst of views may draw more than once.
    const check = () => {
      if (!performance.getEntriesByName('waveform-drawn')[0] || window.__inFlight > 0) return setTimeout(check, 0);
      clearTimeout(missed);
      const at = (name) => (performance.getEntriesByName(name).at(-1)?.startTime ?? NaN) - start;
      const trip = (name) => trips.find((t) => t.name === name);
      const apply = trip('review_apply');
      const result = {
        applied: apply ? apply.end - start : NaN,
        request: at('waveform-request'),
        received: at('waveform-received'),
        drawn: at('waveform-drawn'),
        frame: NaN,
        asked: trips.filter((t) => t.name === 'review_waveform').length,
      };
      const noFrame = setTimeout(() => done(result), 200);
      requestAnimationFrame(() => {
        clearTimeout(noFrame);
        result.frame = performance.now() - start;
        done(result);
      });
    };
    check();`, key);
}

/**
 * Times every command trip the page makes, from the call to the whole reply in hand; all of them
 * also in epoch milliseconds, to set beside the program's own times.
 */
const timeTrips = `
  window.__trips = [];
  window.__allTrips = [];
  window.__inFlight = 0;
  const fetchBefore = window.fetch;
  window.fetch = async (url, init) => {
    const name = decodeURIComponent(String(url).replace(/^\\/ipc\\//, ''));
    const start = performance.now();
    window.__inFlight += 1;
    const response = await fetchBefore(url, init);
    const body = await response.clone().arrayBuffer();
    window.__inFlight -= 1;
    const trip = { name, start, end: performance.now(), bytes: body.byteLength };
    window.__trips.push(trip);
    if (name !== 'test_timings') {
      window.__allTrips.push({ name, sent: performance.timeOrigin + trip.start, back: performance.timeOrigin + trip.end });
    }
    return response;
  };`;

async function series(page, keys) {
  const all = [];
  for (let i = 0; i < runs; i += 1) {
    await page.waitFor('return window.__inFlight === 0', 'no command in flight');
    all.push(await pressOnce(page.driver, keys[i % keys.length]));
    await sleep(60);
  }
  return all;
}

/**
 * The page's trips since the last ask, each with the program's arrival and time for it: by command
 * name, [{ sent, arrived, took, back }], the times in epoch milliseconds but `took`.
 */
async function programTimes(page) {
  return page.driver.executeAsyncScript(`
    const done = arguments[0];
    const trips = window.__allTrips.splice(0);
    window.__sondrel.invoke('test_timings', {}).then((times) => {
      const byName = {};
      for (const trip of trips) {
        const calls = byName[trip.name] ?? (byName[trip.name] = []);
        const [arrived, took] = (times[trip.name] ?? [])[calls.length] ?? [NaN, NaN];
        calls.push({ ...trip, arrived, took });
      }
      done(byName);
    }, () => done({}));`);
}

function report(answeredBy, name, all, times) {
  const missed = all.filter((r) => r.missed).length;
  const done = all.filter((r) => !r.missed);
  const asked = done.filter((r) => r.asked > 0).length;
  console.log(`${answeredBy}: ${name}; ${done.length} presses, ${asked} asked for columns${missed ? `, ${missed} never redrawn` : ''}`);
  console.log(`  key press to redrawn:             ${figure(done.map((r) => r.drawn))}`);
  console.log(`  key press to the frame showing it: ${figure(done.map((r) => r.frame))}`);
  console.log(`  key press to review_apply answer: ${figure(done.map((r) => r.applied))}`);
  if (asked > 0) {
    console.log(`  review_waveform, sent to decoded: ${figure(done.map((r) => r.received - r.request))}`);
    console.log(`  drawing the columns:              ${figure(done.map((r) => r.drawn - r.received))}`);
  } else {
    console.log(`  drawing the marks:                ${figure(done.map((r) => r.drawn - r.applied))}`);
  }
  for (const command of ['review_apply', 'review_waveform']) {
    const calls = times?.[command] ?? [];
    if (calls.length === 0) continue;
    console.log(`  ${command}: to the program   ${figure(calls.map((c) => c.arrived - c.sent))}`);
    console.log(`  ${' '.repeat(command.length)}  in the program   ${figure(calls.map((c) => c.took))}`);
    console.log(`  ${' '.repeat(command.length)}  back to the page ${figure(calls.map((c) => c.back - c.arrived - c.took))}`);
  }
}

async function measureProgram(page, folder) {
  await openAlbumReview(page, makeRelease4242Album(folder));
  await page.style(wide);
  await page.waitFor('return document.querySelector("[data-id=wave-canvas]")?.width === 8192', 'the wide canvas');
  await page.js(timeTrips);
  const before = await page.js('return document.querySelector("[data-id=marker-time]").textContent');
  await page.press('ArrowDown');
  await page.waitFor(`return document.querySelector("[data-id=marker-time]").textContent !== ${JSON.stringify(before)}`, 'the first cut selected');
  await sleep(300);
  await programTimes(page);
  // The whole side shows, so a nudge moves only the cut's line.
  report('the program', 'nudge, whole side shown', await series(page, ['ArrowRight', 'ArrowLeft']), await programTimes(page));
  // Zoomed in, the view follows the selected marker, so a nudge needs the columns of a new range.
  for (const key of ['+', '+', '+']) await page.press(key);
  await sleep(500);
  await programTimes(page);
  report('the program', 'nudge, zoomed in (the view follows)', await series(page, ['ArrowRight', 'ArrowLeft']), await programTimes(page));
  report('the program', 'scroll, zoomed in (new columns)', await series(page, ['>', '<']), await programTimes(page));
}

async function measureScripted(page) {
  await page.fresh({});
  await page.style(wide);
  await page.toReview();
  await page.waitFor('return document.querySelector("[data-id=wave-canvas]")?.width === 8192', 'the wide canvas');
  await page.js(timeTrips);
  await sleep(300);
  report('scripted in the page', 'nudge (marks only)', await series(page, ['ArrowRight', 'ArrowLeft']));
  report('scripted in the page', 'scroll (new columns)', await series(page, ['>', '<']));
}

const folder = scratchFolder('measure');
const page = await startPage({ binary: programBinary, env: { SONDREL_TEST_TIMINGS: '1' } });
try {
  await page.driver.manage().setTimeouts({ script: 600000 });
  await page.wakeFrames();
  await measureProgram(page, folder);
  await measureScripted(page);
  const frames = await page.driver.executeAsyncScript(`
    const done = arguments[0];
    const stamps = [];
    const tick = (t) => { stamps.push(t); if (stamps.length < 31) requestAnimationFrame(tick); else done(stamps.slice(1).map((s, i) => s - stamps[i])); };
    requestAnimationFrame(tick);`);
  console.log(`the window's frame interval:        ${figure(frames)}`);
} finally {
  await page.stop();
  removeFolder(folder);
}
