import assert from "node:assert/strict";
import { test } from "node:test";
import type { ReviewView } from "../../../src/app/ui/src/records.js";
import { ReviewWave } from "../../../src/app/ui/src/review_wave.js";
import { held, settle } from "./screen_page.js";
import { view } from "./review_fixture.js";
import { COLORS, FakeCanvas, columnsReply } from "./wave_canvas.js";

function drawer(box = { clientWidth: 600, clientHeight: 20 }, ratio = 1.5) {
  const requests: number[] = [];
  const replies: Array<ReturnType<typeof held<unknown>>> = [];
  let resizeCallback = () => {};
  const marks: string[] = [];
  const wave = new ReviewWave({
    reviewWaveform: (columns) => {
      requests.push(columns);
      const reply = held<unknown>();
      replies.push(reply);
      return reply.promise;
    },
    pixelRatio: () => ratio,
    observe: (_box, onResize) => {
      resizeCallback = onResize;
      return { disconnect: () => {} };
    },
    colors: () => COLORS,
    mark: (name) => marks.push(name),
    log: () => {},
  });
  const canvas = new FakeCanvas(box);
  const overlay = new FakeCanvas(box);
  const sync = (v: ReviewView) =>
    wave.sync(canvas, overlay, v, v.sides[v.current]!);
  return {
    wave,
    canvas,
    overlay,
    requests,
    replies,
    sync,
    marks,
    resize: () => resizeCallback(),
  };
}

/** The columns painted yellow on the canvas's top row. */
const yellowAt = (canvas: FakeCanvas) =>
  canvas.raster.pixels[0]?.flatMap((c, x) => (c === "yellow" ? [x] : [])) ?? [];

test("the canvases take the box's size in device pixels and ask one column per pixel", async () => {
  const { canvas, overlay, requests, replies, sync } = drawer();
  sync(view());
  assert.deepEqual(
    [canvas.width, canvas.height, overlay.width, overlay.height],
    [900, 30, 900, 30],
  );
  assert.deepEqual(requests, [900]);
  replies[0]!.resolve(columnsReply(900));
  await settle();
  const wide = drawer({ clientWidth: 6000, clientHeight: 10 }, 2);
  wide.sync(view());
  assert.deepEqual(wide.requests, [8192]);
});

test("a new selection redraws from the data held without asking", async () => {
  const { canvas, requests, replies, sync, marks } = drawer(
    { clientWidth: 10, clientHeight: 2 },
    1,
  );
  sync(view({ view_to: 1000, selected_frame: 100 }));
  replies[0]!.resolve(columnsReply(10));
  await settle();
  assert.deepEqual(yellowAt(canvas), [0, 1, 2]);
  sync(view({ view_to: 1000, selected_frame: 500 }));
  await settle();
  assert.deepEqual(requests, [10]);
  assert.deepEqual(yellowAt(canvas), [4, 5, 6]);
  assert.deepEqual(marks, [
    "waveform-request",
    "waveform-received",
    "waveform-drawn",
    "waveform-drawn",
  ]);
});

test("views that come while a request is out cost one more request, for the last view only", async () => {
  const { canvas, requests, replies, sync } = drawer(
    { clientWidth: 10, clientHeight: 2 },
    1,
  );
  sync(view({ view_to: 1000 }));
  sync(view({ view_from: 100, view_to: 1100 }));
  sync(view({ view_from: 200, view_to: 1200, selected_frame: 700 }));
  assert.deepEqual(requests, [10]);
  replies[0]!.resolve(columnsReply(10));
  await settle();
  assert.equal(requests.length, 2, "asks again for the newest view");
  assert.equal(yellowAt(canvas).length, 0, "the first reply is never drawn");
  replies[1]!.resolve(columnsReply(10));
  await settle();
  assert.equal(requests.length, 2);
  assert.deepEqual(yellowAt(canvas), [4, 5, 6]);
});

test("moving a side's bound asks again, so the dimmed columns follow it", async () => {
  const { requests, replies, sync } = drawer(
    { clientWidth: 10, clientHeight: 2 },
    1,
  );
  const first = view();
  sync(first);
  replies[0]!.resolve(columnsReply(10));
  await settle();
  const moved = view();
  moved.sides[0]!.start = 50000;
  sync(moved);
  await settle();
  assert.deepEqual(requests, [10, 10]);
});

test("a failure shows on the canvas, and the next redraw asks again", async () => {
  const { canvas, requests, replies, sync } = drawer(
    { clientWidth: 10, clientHeight: 40 },
    1,
  );
  sync(view());
  replies[0]!.reject("no review is open");
  await settle();
  assert.deepEqual(
    canvas.raster.texts.map((t) => t.text),
    ["Waveform unavailable: no review is open"],
  );
  sync(view());
  assert.equal(requests.length, 2);
  replies[1]!.resolve("not bytes");
  await settle();
  assert.match(
    canvas.raster.texts.at(-1)!.text,
    /^Waveform unavailable: unexpected waveform bytes: string$/,
  );
});

test("a resize asks for the new width; the playhead draws only while attached", async () => {
  const box = { clientWidth: 10, clientHeight: 2 };
  const { wave, canvas, overlay, requests, replies, sync, resize } = drawer(
    box,
    1,
  );
  sync(view({ view_to: 1000 }));
  replies[0]!.resolve(columnsReply(10));
  await settle();
  wave.playhead([0, 500]);
  assert.deepEqual(overlay.raster.rowsIn(5, "magenta"), [0, 1]);
  box.clientWidth = 20;
  resize();
  assert.equal(canvas.width, 20);
  assert.deepEqual(requests, [10, 20]);
  wave.detach();
  overlay.raster.clearRect(0, 0, 20, 2);
  wave.playhead([0, 500]);
  assert.deepEqual(overlay.raster.rowsIn(10, "magenta"), []);
});

test("a view handed over before the render asks at once; the render after it draws nothing more", async () => {
  const { wave, canvas, requests, replies, sync, marks } = drawer(
    { clientWidth: 10, clientHeight: 2 },
    1,
  );
  const first = view({ view_to: 1000, selected_frame: 100 });
  wave.update(first, first.sides[0]!);
  assert.deepEqual(requests, [], "nothing to draw on before the first render");
  sync(first);
  replies[0]!.resolve(columnsReply(10));
  await settle();
  const scrolled = view({ view_from: 500, view_to: 1500, selected_frame: 600 });
  wave.update(scrolled, scrolled.sides[0]!);
  assert.deepEqual(requests, [10, 10]);
  replies[1]!.resolve(columnsReply(10));
  await settle();
  assert.deepEqual(yellowAt(canvas), [0, 1, 2]);
  marks.length = 0;
  sync(scrolled);
  await settle();
  assert.deepEqual(marks, [], "the render finds it drawn");
  assert.equal(requests.length, 2);
});
