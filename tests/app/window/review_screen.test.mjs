// The review screen in the real window: keys, playing, the quit question, the wheel, the
// waveform's requests and its pixels, with the program's replies scripted inside the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { Key } from 'selenium-webdriver';
import { readPng } from './png.mjs';
import { usePage } from './real_page.mjs';
import { calls } from './scripted_program.mjs';

const page = usePage();

/** Reloads the page with a fresh stand-in and walks from the files screen to the review. */
async function openReview(config = {}, css = '') {
  await page.fresh(config);
  if (css) await page.style(css);
  await page.toReview();
  await page.waitFor('return window.__program.log.some((c) => c.name === "review_waveform")', 'the waveform');
}

async function actions() {
  return (await calls(page.driver, 'review_apply')).map((args) => args.action);
}

async function waitForActions(count) {
  await page.waitFor(`return window.__program.log.filter((c) => c.name === "review_apply").length >= ${count}`, `${count} actions`);
}

test('the arrows nudge by the table: 100 ms, 10 with Shift, 1000 with Ctrl', async () => {
  await openReview();
  await page.keys(Key.ARROW_RIGHT, [Key.SHIFT, Key.ARROW_RIGHT], [Key.CONTROL, Key.ARROW_RIGHT], Key.ARROW_LEFT);
  await waitForActions(4);
  assert.deepEqual(await actions(), [
    { kind: 'nudge', ms: 100 },
    { kind: 'nudge', ms: 10 },
    { kind: 'nudge', ms: 1000 },
    { kind: 'nudge', ms: -100 },
  ]);
  await page.waitFor('return document.querySelector("[data-id=marker-time]").textContent.includes("0:03.010")', 'the moved marker');
});

test('Space plays three seconds around the marker; the status says so until the playhead ends', async () => {
  await openReview({ playheads: 40 });
  await page.keys(' ');
  await waitForActions(1);
  assert.deepEqual(await actions(), [{ kind: 'play', before: -3, after: 3 }]);
  await page.waitFor('return document.querySelector(".footer .status").textContent.includes("Playing")', 'playing');
  assert.deepEqual(await page.status(), ['Playing · Esc stops', 'status playing']);
  // The playhead runs on the overlay, one request per frame, and ends playing by itself.
  await page.waitFor('return document.querySelector(".footer .status").textContent === ""', 'the end of playing');
  const asked = (await calls(page.driver, 'review_playhead')).length;
  assert.ok(asked >= 41, `asked ${asked} times`);
});

test('the quit question: "d" answers no, Shift alone answers no, "y" quits with the note', async () => {
  await openReview({ view: { dirty: true } });
  const question = ['Quit without writing tracks? Your cuts are saved. (y/n)', 'status confirm'];
  await page.keys('q');
  await page.waitFor('return document.querySelector(".footer .status").textContent.includes("Quit")', 'the question');
  assert.deepEqual(await page.status(), question);
  assert.equal(await page.text('legend'), 'y quit without writing · any other key stays');
  await page.keys('d');
  await page.waitFor('return !document.querySelector(".footer .status").textContent.includes("Quit")', 'the answer');
  await page.keys('q');
  await page.waitFor('return document.querySelector(".footer .status").textContent.includes("Quit")', 'the question again');
  await page.driver.actions().keyDown(Key.SHIFT).keyUp(Key.SHIFT).perform();
  await page.waitFor('return !document.querySelector(".footer .status").textContent.includes("Quit")', 'Shift as no');
  await page.keys('q', 'y');
  await page.waitFor('return document.querySelector("[data-id=header]").textContent.includes("Sondrel")', 'the files screen');
  assert.deepEqual((await actions()).map((a) => a.kind), ['quit', 'delete', 'quit', 'dismiss', 'quit', 'yes']);
  assert.deepEqual(await page.status(), ['Nothing written. Edited cuts are kept next to the recordings.', 'status note']);
  assert.equal(await page.text('attribution'), '');
});

test('the wheel: three lines over 800 px scroll by 0.06; events in flight are summed; Ctrl is left to zoom', async () => {
  await openReview({ hold: ['review_apply'] }, '[data-id=wave] { width: 800px; }');
  const wheel = (more) => page.js(`
    const event = new WheelEvent('wheel', { deltaY: 3, deltaMode: 1, bubbles: true, cancelable: true, ...arguments[0] });
    document.querySelector('[data-id=wave]').dispatchEvent(event);
    return event.defaultPrevented;`, more);
  assert.equal(await wheel({}), true);
  await waitForActions(1);
  for (let i = 0; i < 3; i += 1) assert.equal(await wheel({}), true);
  assert.equal(await wheel({ ctrlKey: true }), false);
  await sleep(200);
  assert.equal((await actions()).length, 1, 'one scroll at a time');
  await page.js('window.__program.release()');
  await waitForActions(2);
  await page.js('window.__program.release()');
  await sleep(200);
  const sent = await actions();
  assert.equal(sent.length, 2);
  assert.deepEqual(sent[0], { kind: 'scroll', by: 0.06 });
  assert.equal(sent[1].kind, 'scroll');
  assert.ok(Math.abs(sent[1].by - 0.18) < 1e-9, String(sent[1].by));
});

test('the waveform asks one column per device pixel, at most 8192, and nothing for a new selection', async () => {
  const ratio = (r) => `Object.defineProperty(window, 'devicePixelRatio', { get: () => ${r} });`;
  await openReview({}, '[data-id=wave] { width: 600px; }');
  await page.js(ratio(1.5));
  await page.style('[data-id=wave] { width: 601px !important; }');
  await page.waitFor('return window.__program.log.filter((c) => c.name === "review_waveform").length >= 2', 'a resize');
  let asked = (await calls(page.driver, 'review_waveform')).map((args) => args.columns);
  assert.deepEqual(asked, [600, 901]);
  await page.style('[data-id=wave] { width: 600px !important; }');
  await page.waitFor('return window.__program.log.filter((c) => c.name === "review_waveform").length >= 3', 'the 600 px box');
  assert.equal((await calls(page.driver, 'review_waveform')).at(-1).columns, 900);

  await page.js(ratio(2));
  await page.style('[data-id=wave] { width: 6000px !important; }');
  await page.waitFor('return window.__program.log.filter((c) => c.name === "review_waveform").length >= 4', 'the wide box');
  assert.equal((await calls(page.driver, 'review_waveform')).at(-1).columns, 8192);

  asked = (await calls(page.driver, 'review_waveform')).length;
  await page.keys(Key.ARROW_DOWN);
  await waitForActions(1);
  await sleep(300);
  assert.equal((await calls(page.driver, 'review_waveform')).length, asked);
});

test('a failing waveform shows "Waveform unavailable" in red on the canvas', async () => {
  await openReview({ waveformError: 'no review is open' });
  const red = await page.js(`
    const canvas = document.querySelector('[data-id=wave-canvas]');
    const want = getComputedStyle(canvas).getPropertyValue('--red').trim();
    const probe = document.createElement('canvas').getContext('2d');
    probe.fillStyle = want;
    const hex = probe.fillStyle;
    const pixels = canvas.getContext('2d').getImageData(0, 0, Math.min(canvas.width, 400), canvas.height).data;
    let count = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      const rgb = '#' + [0, 1, 2].map((k) => pixels[i + k].toString(16).padStart(2, '0')).join('');
      if (rgb === hex) count += 1;
    }
    return count;`);
  assert.ok(red > 50, `${red} red pixels`);
});

/** The page's colours by variable, as "#rrggbb". */
async function colours(...names) {
  return page.js(`
    const probe = document.createElement('canvas').getContext('2d');
    const style = getComputedStyle(document.documentElement);
    return arguments[0].map((name) => { probe.fillStyle = style.getPropertyValue(name).trim(); return probe.fillStyle; });`, names);
}

test('a screenshot shows the marks in their colours and silence as one pixel on the middle row', async () => {
  const side = {
    start: 6000, end: 54000, start_flagged: true,
    cuts: [
      { frame: 18000, confidence: 0.5, flagged: true, edited: false },
      { frame: 30000, confidence: 0.9, flagged: false, edited: true },
      { frame: 42000, confidence: 0.9, flagged: false, edited: false },
    ],
  };
  await openReview({ side, bar: [0, 0], view: { selected_frame: 30000 + 12000 / 2 } },
    '[data-id=wave] { width: 600px; height: 101px; min-height: 0; flex: none; } .screen:has(> .wave) { grid-template-rows: 101px auto minmax(0, auto); }');
  await sleep(500);
  const box = await page.js('const r = document.querySelector("[data-id=wave-canvas]").getBoundingClientRect(); return [r.x, r.y, r.width, r.height, window.devicePixelRatio]');
  assert.deepEqual(box.slice(2), [600, 101, 1]);
  const shot = readPng(await page.driver.takeScreenshot());
  const [x0, y0] = [Math.round(box[0]), Math.round(box[1])];
  const [red, green, magenta, fg, yellow, blue, bg] = await colours('--red', '--green', '--magenta', '--fg', '--yellow', '--blue', '--bg');
  const column = (frame) => Math.floor((frame * 600) / 60000);
  const at = (x, y) => shot.at(x0 + x, y0 + y);
  assert.equal(at(column(6000), 10), red, 'a flagged start');
  assert.equal(at(column(54000), 10), green, 'the end');
  assert.equal(at(column(18000), 10), red, 'a flagged cut');
  assert.equal(at(column(30000), 10), magenta, 'an edited cut');
  assert.equal(at(column(42000), 10), fg, 'a plain cut');
  for (const dx of [-1, 0, 1]) assert.equal(at(column(36000) + dx, 10), yellow, 'the selection');
  const flat = Array.from({ length: 101 }, (_, y) => at(250, y));
  assert.deepEqual(flat.flatMap((c, y) => (c === blue ? [y] : [])), [50]);
  assert.ok(flat.every((c, y) => y === 50 || c === bg));
});
