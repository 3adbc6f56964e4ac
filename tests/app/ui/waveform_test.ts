import assert from "node:assert/strict";
import { test } from "node:test";
import {
  canvasSize,
  columnOf,
  decodeWaveform,
  drawPlayhead,
  drawWaveform,
  placeMarks,
  redrawMarks,
  type Waveform,
} from "../../../src/app/ui/src/waveform.js";
import { Raster } from "./raster.js";
import { COLORS } from "./wave_canvas.js";

/** The program's byte layout: count, (min, max) pairs, flags. */
function reply(pairs: Array<[number, number]>, flags: number[]): Uint8Array {
  const bytes = new Uint8Array(4 + 9 * pairs.length);
  const data = new DataView(bytes.buffer);
  data.setUint32(0, pairs.length, true);
  pairs.forEach(([min, max], i) => {
    data.setFloat32(4 + 8 * i, min, true);
    data.setFloat32(8 + 8 * i, max, true);
  });
  bytes.set(flags, 4 + 8 * pairs.length);
  return bytes;
}

function wave(pairs: Array<[number, number]>, flags: number[]): Waveform {
  return decodeWaveform(reply(pairs, flags));
}

const noMarks = { view_from: 0, view_to: 1000 };
const noSide = { cuts: [] };

test("a reply decodes alike from a buffer, a view on part of one and a list of numbers", () => {
  const bytes = reply(
    [
      [-0.5, 0.25],
      [0, 1],
    ],
    [1, 2],
  );
  const padded = new Uint8Array(bytes.length + 7);
  padded.set(bytes, 3);
  const forms = [
    bytes.buffer,
    padded.subarray(3, 3 + bytes.length),
    [...bytes],
    [...bytes, 9, 9],
  ];
  for (const form of forms) {
    const decoded = decodeWaveform(form);
    assert.equal(decoded.columns, 2);
    assert.deepEqual([...decoded.shape], [-0.5, 0.25, 0, 1]);
    assert.deepEqual([...decoded.flags], [1, 2]);
  }
});

test("a reply that is not bytes, or too short for its columns, fails", () => {
  assert.throws(
    () => decodeWaveform("abc"),
    /^Error: unexpected waveform bytes: string$/,
  );
  assert.throws(
    () => decodeWaveform({ a: 1 }),
    /unexpected waveform bytes: Object/,
  );
  assert.throws(() => decodeWaveform(null), /unexpected waveform bytes: null/);
  const short = reply([[0, 0]], [0]).subarray(0, 12);
  assert.throws(() => decodeWaveform(short), /too short for 1 columns/);
  assert.throws(() => decodeWaveform([1, 0]), /no column count/);
});

test("frames map to columns, the range's end in the last one", () => {
  const cases: Array<[number, number, number, number, number | null]> = [
    [0, 0, 1000, 10, 0],
    [999, 0, 1000, 10, 9],
    [1000, 0, 1000, 10, 9],
    [1001, 0, 1000, 10, null],
    [99, 100, 1000, 10, null],
    [500, 100, 100, 10, null],
    [100, 100, 100, 10, 0],
    [5, 0, 10, 0, null],
  ];
  for (const [frame, from, to, n, column] of cases) {
    assert.equal(
      columnOf(frame, from, to, n),
      column,
      `${frame} in ${from}..${to}/${n}`,
    );
  }
});

test("the canvas has one column per device pixel, at most 8192", () => {
  assert.deepEqual(canvasSize(600, 200, 1.5), { width: 900, height: 300 });
  assert.deepEqual(canvasSize(600, 200, 0), { width: 600, height: 200 });
  assert.deepEqual(canvasSize(600, 200, NaN), { width: 600, height: 200 });
  assert.deepEqual(canvasSize(6000, 200, 2), { width: 8192, height: 400 });
  assert.deepEqual(canvasSize(0, 0, 2), { width: 1, height: 1 });
});

test("gap bands stand behind bars inside the side; outside it bars are dim; empty columns draw nothing", () => {
  const raster = new Raster(3, 10);
  const data = wave(
    [
      [-0.5, 0.5],
      [-0.5, 0.5],
      [-0.5, 0.5],
    ],
    [1, 3, 4],
  );
  drawWaveform(raster, 3, 10, data, noMarks, noSide, COLORS, 1);
  assert.deepEqual(raster.column(0), [
    "gap",
    "gap",
    "wave",
    "wave",
    "wave",
    "wave",
    "wave",
    "wave",
    "gap",
    "gap",
  ]);
  assert.deepEqual(raster.column(1), [
    "bg",
    "bg",
    "dim",
    "dim",
    "dim",
    "dim",
    "dim",
    "dim",
    "bg",
    "bg",
  ]);
  assert.deepEqual(raster.column(2), new Array(10).fill("bg"));
});

test("silence is a one-pixel bar on the middle line; full scale fills the column", () => {
  const flat = new Raster(1, 101);
  drawWaveform(flat, 1, 101, wave([[0, 0]], [0]), noMarks, noSide, COLORS, 1);
  assert.deepEqual(flat.rowsIn(0, "wave"), [50]);
  const full = new Raster(1, 100);
  drawWaveform(full, 1, 100, wave([[-1, 1]], [0]), noMarks, noSide, COLORS, 1);
  assert.equal(full.rowsIn(0, "wave").length, 100);
});

test("bars past full scale stop at the canvas's edges; columns past the data show the background", () => {
  const raster = new Raster(3, 10);
  const data = wave(
    [
      [-2, 2],
      [0.9, 3],
    ],
    [0, 0],
  );
  drawWaveform(raster, 3, 10, data, noMarks, noSide, COLORS, 1);
  assert.deepEqual(raster.rowsIn(0, "wave"), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  assert.deepEqual(raster.rowsIn(1, "wave"), [0]);
  assert.deepEqual(raster.column(2), new Array(10).fill("bg"));
});

test("marks take their colours, later ones over earlier ones, the selection three pixels wide", () => {
  const raster = new Raster(10, 4);
  const data = wave(new Array(10).fill([0, 0]), new Array(10).fill(0));
  const side = {
    start: 100,
    end: 900,
    start_flagged: true,
    cuts: [
      { frame: 300, flagged: true, edited: true },
      { frame: 400, edited: true },
      { frame: 500 },
      { frame: 600, predicted: true, flagged: true },
      { frame: 1001 },
    ],
  };
  drawWaveform(
    raster,
    10,
    4,
    data,
    { view_from: 0, view_to: 1000, selected_frame: 0 },
    side,
    COLORS,
    1,
  );
  const top = raster.pixels[0]!;
  assert.deepEqual(top, [
    "yellow",
    "yellow",
    "bg",
    "red",
    "magenta",
    "fg",
    "dim",
    "bg",
    "bg",
    "green",
  ]);
  // A mark at the range's end falls in the last column.
  const end = new Raster(10, 1);
  drawWaveform(
    end,
    10,
    1,
    data,
    { view_from: 0, view_to: 1000, selected_frame: 1000 },
    noSide,
    COLORS,
    1,
  );
  assert.deepEqual(end.pixels[0]!.slice(8), ["yellow", "yellow"]);
});

test("the marks' columns come from the data's column count, not the canvas width", () => {
  const raster = new Raster(20, 1);
  const data = wave(new Array(10).fill([0, 0]), new Array(10).fill(0));
  drawWaveform(
    raster,
    20,
    1,
    data,
    noMarks,
    { cuts: [{ frame: 950 }] },
    COLORS,
    1,
  );
  assert.equal(raster.pixels[0]!.indexOf("fg"), 9);
});

test("a failure shows its text in red on the background and nothing else", () => {
  const raster = new Raster(4, 20);
  drawWaveform(
    raster,
    4,
    20,
    { error: "no review is open" },
    noMarks,
    noSide,
    COLORS,
    1.5,
  );
  assert.deepEqual(raster.texts, [
    {
      text: "Waveform unavailable: no review is open",
      x: 12,
      y: 10,
      color: "red",
    },
  ]);
  assert.equal(raster.font, "21px monospace");
  assert.ok(raster.pixels.every((row) => row.every((c) => c === "bg")));
  const empty = new Raster(2, 2);
  drawWaveform(empty, 2, 2, null, noMarks, noSide, COLORS, 1);
  assert.ok(empty.pixels.every((row) => row.every((c) => c === "bg")));
});

test("the playhead is two pixels of magenta, only for the side's recording and range", () => {
  const view = { view_from: 0, view_to: 1000 };
  const side = { cuts: [], file_index: 1 };
  const raster = new Raster(10, 2);
  drawPlayhead(raster, 10, 2, view, side, [1, 500], "magenta");
  assert.deepEqual(raster.rowsIn(5, "magenta"), [0, 1]);
  assert.deepEqual(raster.rowsIn(6, "magenta"), [0, 1]);
  for (const playhead of [[0, 500], [1, 1001], null] as const) {
    drawPlayhead(raster, 10, 2, view, side, playhead, "magenta");
    assert.ok(raster.pixels.every((row) => row.every((c) => c === "")));
  }
});

test("a run of neighbouring bars covers exactly each column's own span", () => {
  const pairs: Array<[number, number]> = [
    [-1, 1],
    [0, 0],
    [-0.5, 0.2],
    [-0.2, 0.5],
    [0.25, 0.75],
  ];
  const raster = new Raster(5, 11);
  drawWaveform(
    raster,
    5,
    11,
    wave(pairs, [0, 0, 2, 0, 0]),
    noMarks,
    noSide,
    COLORS,
    1,
  );
  pairs.forEach(([min, max], x) => {
    const top = Math.floor(5.5 - max * 5);
    const bottom = top + Math.max(1, Math.ceil(5.5 - min * 5) - top);
    const color = x === 2 ? "dim" : "wave";
    const rows = Array.from({ length: bottom - top }, (_, k) => top + k);
    assert.deepEqual(raster.rowsIn(x, color), rows, `column ${x}`);
  });
});

test("moving the marks over drawn columns leaves the canvas as a full drawing would", () => {
  // Gap, dim and empty columns among varied bars, so that a repainted column shows any slip.
  const pairs: Array<[number, number]> = Array.from({ length: 12 }, (_, i) => [
    -((i % 4) + 1) / 5,
    ((i * 7) % 5) / 5,
  ]);
  const flags = [2, 0, 1, 1, 0, 0, 4, 0, 1, 0, 0, 2];
  const data = wave(pairs, flags);
  const side = { start: 100, end: 1100, cuts: [{ frame: 500 }, { frame: 800, edited: true }] };
  const at = (selected: number | null, cuts = side.cuts) => ({
    view: { view_from: 0, view_to: 1200, selected_frame: selected },
    side: { ...side, cuts },
  });
  const moves = [
    [at(100), at(600)],
    [at(600), at(0)],
    [at(0), at(1200)],
    [at(500), at(500, [{ frame: 800, edited: true }])],
    [at(1200), at(null)],
  ];
  for (const [before, after] of moves) {
    const moved = new Raster(12, 9);
    drawWaveform(moved, 12, 9, data, before!.view, before!.side, COLORS, 1);
    redrawMarks(
      moved,
      12,
      9,
      data,
      placeMarks(before!.view, before!.side, COLORS, 12),
      placeMarks(after!.view, after!.side, COLORS, 12),
      COLORS,
    );
    const fresh = new Raster(12, 9);
    drawWaveform(fresh, 12, 9, data, after!.view, after!.side, COLORS, 1);
    assert.deepEqual(moved.pixels, fresh.pixels, JSON.stringify(after!.view));
  }
});
