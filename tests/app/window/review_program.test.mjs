// The review screen over the shipped program's own commands, in the real window: the keys, the
// quit question, playing on the fake output, the wheel and the waveform's requests, on the review
// of a sox-made two-side album matched to release 4242 on the fake Discogs server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { Key } from 'selenium-webdriver';
import { openAlbumReview, useRelease4242Album } from './album_road.mjs';
import { programBinary } from './harness.mjs';
import { readPng } from './png.mjs';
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

  // Space plays the 6 s around the marker until Esc; "." plays the 3 s after it to their end,
  // on the fake output that plays in real time, with the playhead on the overlay.
  const playedFrom = await reviewState();
  await page.keys(' ');
  // The first playhead the program publishes.
  const head = await page.driver.executeAsyncScript(`
    const done = arguments[0];
    const ask = (tries) => window.__sondrel.invoke('review_playhead', {}).then(
      (at) => (at || tries === 0 ? done(at) : setTimeout(() => ask(tries - 1), 5)), (e) => done(String(e)));
    ask(400);`);
  const rate = playedFrom.sides[playedFrom.current].rate;
  const lead = (playedFrom.selected_frame - head[1]) / rate;
  assert.ok(lead <= 3 && lead > 1.5, `the playhead ${lead} s before the marker`);
  await page.statusIs('Playing · Esc stops');
  assert.deepEqual(await page.status(), ['Playing · Esc stops', 'status playing']);
  await sleep(300);
  assert.deepEqual(await page.status(), ['Playing · Esc stops', 'status playing']);
  await page.keys(Key.ESCAPE);
  await page.statusIs('');
  const started = Date.now();
  await page.keys('.');
  await page.statusIs('Playing · Esc stops');
  await page.waitFor(`const overlay = document.querySelector('[data-id=wave-overlay]');
    const row = overlay.getContext('2d').getImageData(0, 0, overlay.width, 1).data;
    return row.some((byte, i) => i % 4 === 3 && byte !== 0);`, 'the playhead');
  await page.waitFor('return document.querySelector(".footer .status").textContent === ""', 'the end of the range', 20000);
  assert.ok(Date.now() - started >= 2900, `played ${Date.now() - started} ms of 3 s`);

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

  // While a scroll's answer is on its way, three more wheel events make one more scroll, their sum.
  await page.js(`
    window.__scrolls = [];
    window.__held = [];
    window.__hold = true;
    const fetchBefore = window.fetch;
    window.fetch = async (url, init) => {
      const answer = await fetchBefore(url, init);
      if (String(url) === '/ipc/review_apply') {
        window.__scrolls.push(JSON.parse(init.body).action);
        if (window.__hold) await new Promise((resolve) => window.__held.push(resolve));
      }
      return answer;
    };`);
  assert.equal(await wheel({}), true);
  await page.waitFor('return window.__held.length === 1', 'the first scroll answered');
  for (let i = 0; i < 3; i += 1) assert.equal(await wheel({}), true);
  await sleep(300);
  assert.equal(await page.js('return window.__scrolls.length'), 1, 'one scroll at a time');
  await page.js('window.__hold = false; window.__held.splice(0).forEach((resolve) => resolve());');
  await page.waitFor('return window.__scrolls.length === 2', 'the summed scroll');
  await sleep(300);
  const scrolls = await page.js('return window.__scrolls');
  assert.deepEqual(scrolls.map((a) => a.kind), ['scroll', 'scroll']);
  assert.ok(Math.abs(scrolls[0].by - 0.06) < 1e-9 && Math.abs(scrolls[1].by - 0.18) < 1e-9, JSON.stringify(scrolls));
  const summed = await reviewState();
  assert.ok(Math.abs(summed.view_from - moved.view_from - 0.24 * span) <= 2, `${summed.view_from - moved.view_from} of ${span}`);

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

/** The page's colours by variable, as "#rrggbb". */
function colours(...names) {
  return page.js(`
    const probe = document.createElement('canvas').getContext('2d');
    const style = getComputedStyle(document.documentElement);
    return arguments[0].map((name) => { probe.fillStyle = style.getPropertyValue(name).trim(); return probe.fillStyle; });`, names);
}

/** The program's columns for the view it holds: [min, max, flags] each. */
function programColumns(columns) {
  return page.driver.executeAsyncScript(`
    const [columns, done] = arguments;
    window.__sondrel.invoke('review_waveform', { columns }).then((reply) => {
      const data = new DataView(reply);
      const n = data.getUint32(0, true);
      done(Array.from({ length: n }, (_, i) => [
        data.getFloat32(4 + 8 * i, true), data.getFloat32(8 + 8 * i, true), data.getUint8(4 + 8 * n + i)]));
    }, (error) => done(String(error)));`, columns);
}

test('a screenshot of the program\'s waveform: column flags and marks in their colours, silence one pixel on the middle row', async () => {
  await page.js('window.__ratio = 1');
  await openAlbumReview(page, lp.sides);
  await page.style('[data-id=wave] { width: 600px !important; height: 101px; min-height: 0; flex: none; } .screen:has(> .wave) { grid-template-rows: 101px auto minmax(0, auto); }');
  await page.waitFor('const c = document.querySelector("[data-id=wave-canvas]"); return c.width === 600 && c.height === 101', 'the 600 by 101 canvas');
  const [red, green, magenta, fg, yellow, blue, gap, dim, bg] = await colours('--red', '--green', '--magenta', '--fg', '--yellow', '--blue', '--blue-gap', '--dim', '--bg');
  const columnOf = (frame, state) => {
    if (frame < state.view_from || frame > state.view_to) return null;
    return Math.min(599, Math.floor(((frame - state.view_from) * 600) / Math.max(1, state.view_to - state.view_from)));
  };
  let flatSeen = 0;
  const flagsSeen = new Set();
  const marksSeen = new Set();

  // Side A with its end selected, then side B with its start selected: every mark shows but one.
  for (const keys of [[Key.ARROW_DOWN, Key.ARROW_DOWN], [Key.TAB]]) {
    const selected = await page.js('return document.querySelector("[data-id=marker-time]").textContent');
    await page.keys(...keys);
    await page.waitFor(`return document.querySelector("[data-id=marker-time]").textContent !== ${JSON.stringify(selected)}`, 'the selection');
    await sleep(500);
    const state = await reviewState();
    assert.equal(state.zoom, 0);
    const side = state.sides[state.current];
    const columns = await programColumns(600);
    assert.equal(columns.length, 600, String(columns));
    const marks = new Map();
    const mark = (frame, colour, spread = [0]) => {
      const x = columnOf(frame, state);
      if (x !== null) for (const dx of spread) marks.set(x + dx, colour);
    };
    mark(side.start, side.start_flagged ? red : green);
    mark(side.end, green);
    for (const cut of side.cuts) mark(cut.frame, cut.flagged ? red : cut.edited ? magenta : fg);
    mark(state.selected_frame, yellow, [-1, 0, 1]);

    const box = await page.js('const r = document.querySelector("[data-id=wave-canvas]").getBoundingClientRect(); return [r.x, r.y, r.width, r.height]');
    assert.deepEqual(box.slice(2), [600, 101]);
    const shot = readPng(await page.driver.takeScreenshot());
    const at = (x, y) => shot.at(Math.round(box[0]) + x, Math.round(box[1]) + y);
    columns.forEach(([min, max, flags], x) => {
      const pixels = Array.from({ length: 101 }, (_, y) => at(x, y));
      if (marks.has(x)) {
        assert.ok(pixels.every((c) => c === marks.get(x)), `the mark in column ${x}`);
        marksSeen.add(marks.get(x));
        return;
      }
      const under = (flags & 3) === 1 ? gap : bg;
      const bar = flags & 2 ? dim : blue;
      const rows = pixels.flatMap((c, y) => (c === bar ? [y] : []));
      assert.ok(rows.length > 0 && rows.at(-1) - rows[0] === rows.length - 1, `one bar in column ${x}: ${rows}`);
      assert.ok(pixels.every((c, y) => rows.includes(y) || c === under), `column ${x} (flags ${flags}) behind its bar`);
      if (min === 0 && max === 0) {
        assert.deepEqual(rows, [50], `the flat column ${x}`);
        flatSeen += 1;
      }
      flagsSeen.add(flags);
    });
  }
  assert.ok(flatSeen > 0, 'silence in view');
  assert.ok(flagsSeen.has(0) && flagsSeen.has(1) && (flagsSeen.has(2) || flagsSeen.has(3)), `tracks, gaps and what lies outside the sides: ${[...flagsSeen]}`);
  assert.ok(marksSeen.has(green) && marksSeen.has(yellow) && marksSeen.size >= 3, [...marksSeen].join(' '));
});
