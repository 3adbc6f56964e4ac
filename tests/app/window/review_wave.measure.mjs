// Measures, in the real window, the time from a key press that scrolls the review to the redrawn
// 8192-column waveform (performance.now() around the request and the draw), beside the window's own
// frame interval measured in the same run. Run by hand, not by ctest:
//   SONDREL_TEST_APP=unused SONDREL_APP=build/test/src/sondrel node review_wave.measure.mjs
import { startPage } from './real_page.mjs';
import { installScriptedProgram } from './scripted_program.mjs';

const page = await startPage();
try {
  await installScriptedProgram(page.driver, {});
  await page.style('[data-id=wave] { width: 8192px; }');
  await page.openFiles();
  await page.toReleaseForm();
  await page.toFound();
  await page.press('Enter');
  await page.waitFor('return document.querySelector("[data-id=wave-canvas]")?.width === 8192', 'the wide canvas');
  const runs = await page.driver.executeAsyncScript(`
    const done = arguments[0];
    const once = () => new Promise((resolve) => {
      performance.clearMarks();
      const start = performance.now();
      window.dispatchEvent(new KeyboardEvent('keydown', { key: '>', bubbles: true, cancelable: true }));
      const check = () => {
        if (!performance.getEntriesByName('waveform-drawn')[0]) return setTimeout(check, 0);
        const at = (name) => performance.getEntriesByName(name)[0].startTime - start;
        resolve([at('waveform-request'), at('waveform-received'), at('waveform-drawn')]);
      };
      check();
    });
    const frames = () => new Promise((resolve) => {
      const stamps = [];
      const tick = (t) => { stamps.push(t); if (stamps.length < 31) requestAnimationFrame(tick); else resolve(stamps.slice(1).map((s, i) => s - stamps[i])); };
      requestAnimationFrame(tick);
    });
    (async () => {
      const all = [];
      for (let i = 0; i < 21; i += 1) { all.push(await once()); await new Promise((r) => setTimeout(r, 30)); }
      done({ all, frames: await frames() });
    })();`);
  const figure = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return `min ${sorted[0].toFixed(1)} median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms`;
  };
  const { all, frames } = runs;
  console.log(`key press to request:          ${figure(all.map((r) => r[0]))}`);
  console.log(`key press to columns received: ${figure(all.map((r) => r[1]))}`);
  console.log(`key press to drawn:            ${figure(all.map((r) => r[2]))}`);
  console.log(`drawing 8192 columns alone:    ${figure(all.map((r) => r[2] - r[1]))}`);
  console.log(`the window's frame interval:   ${figure(frames)}`);
} finally {
  await page.stop();
}
