// The review screen over the shipped program's own commands, in the real window: the keys, the
// quit question, playing on the fake output, the wheel and the waveform's requests, on the review
// of a sox-made two-side album matched to release 4242 on the fake Discogs server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { Key } from 'selenium-webdriver';
import { openAlbumReview, useRelease4242Album } from './album_road.mjs';
import { programBinary } from './harness.mjs';
import { usePage } from './real_page.mjs';

const page = usePage({ binary: programBinary });
const lp = useRelease4242Album('review-program');

/** The selected marker's time on the ruler, in milliseconds. */
async function markerMs() {
  const text = await page.js('return document.querySelector("[data-id=marker-time]").textContent');
  const [, minutes, seconds] = /(\d+):(\d+\.\d+)/.exec(text);
  return Math.round((Number(minutes) * 60 + Number(seconds)) * 1000);
}

async function markerMoves(where, what) {
  for (let i = 0; i < 300; i += 1) {
    if (where(await markerMs())) return;
    await sleep(50);
  }
  assert.fail(`waited in vain for ${what}; the marker reads ${await markerMs()} ms`);
}

/** The program's own view of the review. */
async function reviewState() {
  return (await page.driver.executeAsyncScript(`
    const done = arguments[0];
    window.__sondrel.invoke('review_state', {}).then(done, (e) => done({ error: String(e) }));`));
}

test('the review keys over the program: nudges, the quit question, playing, the wheel and the waveform requests', async () => {
  await openAlbumReview(page, lp.sides);
  // The nudges move the first cut by the table's steps.
  await page.keys(Key.ARROW_DOWN);
  await page.waitFor('return document.querySelector("[data-id=tracks] tr.cursor")?.rowIndex === 2', 'the first cut');
  let at = await markerMs();
  for (const [key, step] of [[Key.ARROW_RIGHT, 100], [[Key.SHIFT, Key.ARROW_RIGHT], 10], [[Key.CONTROL, Key.ARROW_RIGHT], 1000], [Key.ARROW_LEFT, -100]]) {
    await page.keys(key);
    at += step;
    await markerMoves((ms) => ms === at, `the marker at ${at} ms`);
  }

  // With the edits the quit asks; "d" and Shift alone both answer no and delete nothing.
  const question = ['Quit without writing tracks? Your cuts are saved. (y/n)', 'status confirm'];
  const rows = () => page.js('return document.querySelectorAll("[data-id=tracks] tr").length');
  const rowCount = await rows();
  await page.keys('q');
  await page.statusIs(question[0]);
  assert.deepEqual(await page.status(), question);
  await page.keys('d');
  await page.waitFor('return !document.querySelector(".footer .status").textContent.includes("Quit")', 'the answer');
  assert.equal(await rows(), rowCount);
  assert.equal(await markerMs(), at);
  await page.keys('q');
  await page.statusIs(question[0]);
  await page.driver.actions().keyDown(Key.SHIFT).keyUp(Key.SHIFT).perform();
  await page.waitFor('return !document.querySelector(".footer .status").textContent.includes("Quit")', 'Shift as no');
  assert.equal((await reviewState()).mode, 'normal');

  // Space plays around the marker until Esc; the fake output never drains, so it plays on.
  await page.keys(' ');
  await page.statusIs('Playing · Esc stops');
  assert.deepEqual(await page.status(), ['Playing · Esc stops', 'status playing']);
  await sleep(300);
  assert.deepEqual(await page.status(), ['Playing · Esc stops', 'status playing']);
  await page.keys(Key.ESCAPE);
  await page.statusIs('');

  // The waveform: one column per device pixel up to 8192, and nothing new for a new selection.
  await page.js(`
    window.__asked = [];
    const fetchBefore = window.fetch;
    window.fetch = (url, init) => {
      if (String(url) === '/ipc/review_waveform') window.__asked.push(JSON.parse(init.body).columns);
      return fetchBefore(url, init);
    };
    Object.defineProperty(window, 'devicePixelRatio', { get: () => window.__ratio ?? 1 });`);
  const asked = () => page.js('return window.__asked');
  for (const [width, ratio, columns] of [[600, 1.5, 900], [6000, 2, 8192]]) {
    await page.js(`window.__ratio = ${ratio}; const s = document.createElement("style"); s.textContent = "[data-id=wave] { width: ${width}px !important; }"; document.head.append(s);`);
    await page.waitFor(`return window.__asked.at(-1) === ${columns}`, `${columns} columns`);
  }
  const count = (await asked()).length;
  const selected = await markerMs();
  await page.keys(Key.ARROW_UP);
  await markerMoves((ms) => ms !== selected, 'the start selected');
  await sleep(300);
  assert.equal((await asked()).length, count);

  // Three lines of wheel over an 800 px box scroll by 0.06 of the view; Ctrl+wheel is left alone.
  await page.js('const s = document.createElement("style"); s.textContent = "[data-id=wave] { width: 800px !important; }"; document.head.append(s);');
  await page.keys('+', '+');
  await page.waitFor('return document.querySelector("[data-id=zoom]").textContent.startsWith("zoom 2")', 'zoom 2');
  const before = await reviewState();
  const wheel = (more) => page.js(`
    const event = new WheelEvent('wheel', { deltaY: 3, deltaMode: 1, bubbles: true, cancelable: true, ...arguments[0] });
    document.querySelector('[data-id=wave]').dispatchEvent(event);
    return event.defaultPrevented;`, more);
  assert.equal(await wheel({ ctrlKey: true }), false);
  await sleep(200);
  assert.equal((await reviewState()).view_from, before.view_from);
  assert.equal(await wheel({}), true);
  const span = before.view_to - before.view_from;
  let moved;
  for (let i = 0; i < 100 && !moved; i += 1) {
    const now = await reviewState();
    if (now.view_from !== before.view_from) moved = now;
    else await sleep(50);
  }
  assert.ok(moved, 'the wheel scrolls');
  assert.ok(Math.abs(moved.view_from - before.view_from - 0.06 * span) <= 1, `${moved.view_from - before.view_from} of ${span}`);

  // A review closed behind the page's back: the next request fails on the canvas.
  await page.js(`
    window.__texts = [];
    const fillText = CanvasRenderingContext2D.prototype.fillText;
    CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
      window.__texts.push([text, this.fillStyle]);
      return fillText.call(this, text, ...rest);
    };`);
  await page.driver.executeAsyncScript('const done = arguments[0]; window.__sondrel.invoke("review_close", {}).then(() => done(), () => done());');
  await page.js('const s = document.createElement("style"); s.textContent = "[data-id=wave] { width: 700px !important; }"; document.head.append(s);');
  await page.waitFor('return window.__texts.length > 0', 'the failure on the canvas');
  const red = await page.js(`const probe = document.createElement('canvas').getContext('2d');
    probe.fillStyle = getComputedStyle(document.documentElement).getPropertyValue('--red').trim(); return probe.fillStyle;`);
  assert.deepEqual(await page.js('return window.__texts'), [['Waveform unavailable: no review is open', red]]);
});
