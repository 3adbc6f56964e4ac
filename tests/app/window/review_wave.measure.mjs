// Measures, in the real window, the time from a key press to the redrawn 8192-column waveform
// (performance.now() around the request and the draw), beside the window's own frame interval
// measured in the same run: for a scroll, which needs new columns, and for a nudge of a cut, which
// only moves the marks. "rasterized" adds reading one pixel back, which waits for the canvas to
// finish painting. Run by hand, not by ctest:
//   SONDREL_TEST_APP=unused SONDREL_APP=build/test/src/sondrel node review_wave.measure.mjs
// answers from a stand-in inside the page; with --program the program itself answers, over the
// sox-made album and the fake Discogs server:
//   SONDREL_TEST_APP=unused SONDREL_APP=build/test/src/sondrel \
//     SONDREL_TEST_PROGRAM=build/test/tests/app/window/sondrel_window_program \
//     node review_wave.measure.mjs --program
import { setTimeout as sleep } from 'node:timers/promises';
import { makeRelease4242Album, openAlbumReview } from './album_road.mjs';
import { programBinary, removeFolder, scratchFolder } from './harness.mjs';
import { startPage } from './real_page.mjs';
import { installScriptedProgram } from './scripted_program.mjs';

const useProgram = process.argv.includes('--program');
const runs = 21;
const wide = '[data-id=wave] { width: 8192px; }';

async function openScripted() {
  const page = await startPage();
  await installScriptedProgram(page.driver, {});
  await page.style(wide);
  await page.toReview();
  return { page, stop: () => page.stop(), keys: { scroll: ['>', '<'], nudge: ['ArrowRight', 'ArrowLeft'] } };
}

async function openProgram() {
  const folder = scratchFolder('measure');
  const page = await startPage({ binary: programBinary });
  await openAlbumReview(page, makeRelease4242Album(folder));
  await page.style(wide);
  // Zoomed in, so that a scroll has somewhere to go both ways.
  for (const key of ['+', '+', '+']) await page.press(key);
  return {
    page,
    stop: async () => { await page.stop(); removeFolder(folder); },
    keys: { scroll: ['>', '<'], nudge: ['ArrowRight', 'ArrowLeft'] },
  };
}

const { page, stop, keys } = useProgram ? await openProgram() : await openScripted();
const { driver } = page;
try {
  await driver.manage().setTimeouts({ script: 600000 });
  await page.waitFor('return document.querySelector("[data-id=wave-canvas]")?.width === 8192', 'the wide canvas');
  // The nudges move the first cut.
  const before = await page.js('return document.querySelector("[data-id=marker-time]").textContent');
  await page.press('ArrowDown');
  await page.waitFor(`return document.querySelector("[data-id=marker-time]").textContent !== ${JSON.stringify(before)}`, 'the first cut selected');
  // One script per press: a long-running script can lose its session under load.
  const once = (key) => driver.executeAsyncScript(`
    const [key, done] = arguments;
    const canvas = document.querySelector('[data-id=wave-canvas]');
    performance.clearMarks();
    const start = performance.now();
    // A missed redraw counts as NaN rather than ending the run.
    const missed = setTimeout(() => done([NaN, NaN, NaN, NaN]), 3000);
    window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    const check = () => {
      if (!performance.getEntriesByName('waveform-drawn')[0]) return setTimeout(check, 0);
      clearTimeout(missed);
      canvas.getContext('2d').getImageData(0, 0, 1, 1);
      const rasterized = performance.now() - start;
      const at = (name) => (performance.getEntriesByName(name)[0]?.startTime ?? NaN) - start;
      done([at('waveform-request'), at('waveform-received'), at('waveform-drawn'), rasterized]);
    };
    check();`, key);
  const series = async (pair) => {
    const all = [];
    for (let i = 0; i < runs; i += 1) {
      all.push(await once(pair[i % 2]));
      await sleep(50);
    }
    return all;
  };
  const measured = {
    scroll: await series(keys.scroll),
    nudge: await series(keys.nudge),
    frames: await driver.executeAsyncScript(`
      const done = arguments[0];
      const stamps = [];
      const tick = (t) => { stamps.push(t); if (stamps.length < 31) requestAnimationFrame(tick); else done(stamps.slice(1).map((s, i) => s - stamps[i])); };
      requestAnimationFrame(tick);`),
  };
  const figure = (values) => {
    const sorted = values.filter((v) => v !== null && !Number.isNaN(v)).sort((a, b) => a - b);
    if (sorted.length === 0) return '-';
    const pick = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(1);
    return `min ${pick(0)} median ${pick(0.5)} p90 ${pick(0.9)} max ${pick(1)} ms`;
  };
  console.log(`answered by: ${useProgram ? 'the program' : 'a stand-in in the page'}; ${runs} presses each`);
  for (const [name, all] of [['scroll (new columns)', measured.scroll], ['nudge (marks only)', measured.nudge]]) {
    console.log(name);
    console.log(`  key press to request:          ${figure(all.map((r) => r[0]))}`);
    console.log(`  key press to columns received: ${figure(all.map((r) => r[1]))}`);
    console.log(`  key press to drawn:            ${figure(all.map((r) => r[2]))}`);
    console.log(`  key press to rasterized:       ${figure(all.map((r) => r[3]))}`);
    console.log(`  drawing alone:                 ${figure(all.map((r) => r[2] - r[1]))}`);
  }
  console.log(`the window's frame interval:     ${figure(measured.frames)}`);
} finally {
  await stop();
}
