import assert from "node:assert/strict";
import { test } from "node:test";
import { LiveWave } from "../../../src/app/ui/src/live_wave.js";
import { Raster } from "./raster.js";
import { live } from "./record_page.js";
import { held, settle } from "./screen_page.js";
import { COLORS, FakeCanvas, columnsReply } from "./wave_canvas.js";

function canvas(clientWidth: number, clientHeight = 100) {
  return new FakeCanvas({ clientWidth, clientHeight });
}

function liveWave() {
  const clock = { now: 10_000 };
  const requests: Array<{
    columns: number;
    answer: ReturnType<typeof held<unknown>>;
  }> = [];
  const resized: Array<() => void> = [];
  const logged: string[] = [];
  const wave = new LiveWave({
    recordWaveform: (columns) => {
      const answer = held<unknown>();
      requests.push({ columns, answer });
      return answer.promise;
    },
    now: () => clock.now,
    pixelRatio: () => 1,
    observe: (_box, onResize) => {
      resized.push(onResize);
      return { disconnect: () => {} };
    },
    colors: () => COLORS,
    log: (text) => logged.push(text),
  });
  return { wave, clock, requests, resized, logged };
}

test("a box 10,000 pixels wide asks for 8192 columns", async () => {
  const { wave, requests } = liveWave();
  const c = canvas(10_000);
  wave.sync(c, canvas(10_000), live());
  assert.deepEqual([c.width, requests.map((r) => r.columns)], [8192, [8192]]);
});

test("requests go at most every 200 ms, counted from the end of the last", async () => {
  const { wave, clock, requests } = liveWave();
  const c = canvas(300);
  const overlay = canvas(300);
  wave.sync(c, overlay, live());
  clock.now += 150;
  requests[0]!.answer.resolve(columnsReply(300));
  await settle();
  assert.deepEqual(
    [c.raster.pixels[0]![0], c.raster.pixels[0]![299]],
    ["bg", "bg"],
    "the reply is drawn",
  );
  for (const after of [100, 199]) {
    c.raster = new Raster(0, 0);
    clock.now = 10_150 + after;
    wave.sync(c, overlay, live({ recorded_frames: 40_000 }));
    await settle();
    assert.ok(c.painted(), "every status draws the kept columns again");
    assert.equal(
      requests.length,
      1,
      `no request ${after} ms after the last ended`,
    );
  }
  clock.now = 10_350;
  wave.sync(c, overlay, live());
  assert.equal(requests.length, 2, "a request 200 ms after the last ended");
  wave.sync(c, overlay, live());
  assert.equal(requests.length, 2, "one request at a time");
});

test("the recording head is drawn on the overlay at the recorded frame", async () => {
  const { wave, requests } = liveWave();
  const c = canvas(100);
  const overlay = canvas(100);
  wave.sync(
    c,
    overlay,
    live({ view_from: 0, view_to: 1000, recorded_frames: 500 }),
  );
  requests[0]!.answer.resolve(columnsReply(100));
  await settle();
  const magentaColumns = overlay.raster.pixels[0]!.flatMap((colour, x) =>
    colour === "magenta" ? [x] : [],
  );
  assert.deepEqual(magentaColumns, [50, 51]);
  assert.equal(overlay.raster.rowsIn(50, "magenta").length, 100);
});

test("a resize during a request drops its reply and asks again at once", async () => {
  const { wave, requests, resized } = liveWave();
  const c = canvas(400);
  wave.sync(c, canvas(400), live());
  c.parentElement.clientWidth = 500;
  resized[0]!();
  assert.equal(requests.length, 1);
  requests[0]!.answer.resolve(columnsReply(400, 1));
  await settle();
  assert.deepEqual(
    requests.map((r) => r.columns),
    [400, 500],
  );
  assert.deepEqual(
    c.raster.rowsIn(250, "wave"),
    [],
    "the 400 columns are never drawn",
  );
});

test("a failed request shows on the canvas; a detached drawer draws nothing", async () => {
  const { wave, requests, logged } = liveWave();
  const c = canvas(200);
  wave.sync(c, canvas(200), live());
  requests[0]!.answer.reject("get ready to record first");
  await settle();
  assert.deepEqual(
    c.raster.texts.map((t) => t.text),
    ["Waveform unavailable: get ready to record first"],
  );
  assert.deepEqual(logged, ["record_waveform failed"]);

  const other = liveWave();
  const d = canvas(200);
  other.wave.sync(d, canvas(200), live());
  other.wave.detach();
  other.requests[0]!.answer.resolve(columnsReply(200));
  await settle();
  assert.ok(!d.painted());
});
