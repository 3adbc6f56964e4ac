import assert from "node:assert/strict";
import { test } from "node:test";
import { meterModels } from "../../../src/app/ui/src/meters.js";
import { status } from "./record_page.js";

const cellsOf = (db: number) => {
  const [model] = meterModels(
    status({ meter: { peak_db: [db], clipped: [false] } }),
    1,
  );
  return model!;
};

const drawn = (cells: string[]) =>
  cells.map((c) => ({ off: ".", on: "g", hot: "y", clip: "r" })[c]).join("");

test("meter levels light cells, colour the top and read out as the scale says", () => {
  const cases: Array<[number, string, string]> = [
    [-6.0, "gggggggggggggg..", " -6.0"],
    [-5, "ggggggggggggggy.", " -5.0"],
    [-0.5, "ggggggggggggggyy", " -0.5"],
    [-0.0005, "rrrrrrrrrrrrrrrr", " -0.0"],
    [0, "rrrrrrrrrrrrrrrr", "  0.0"],
    [-60, "................", "-60.0"],
    [-119.9, "................", "-119.9"],
    [-120, "................", "  -∞"],
    [-200, "................", "  -∞"],
  ];
  for (const [db, cells, readout] of cases) {
    const model = cellsOf(db);
    assert.equal(drawn(model.cells), cells, String(db));
    assert.equal(model.readout, readout, String(db));
  }
});

test("meters are labelled by channel count and carry the clip lamp", () => {
  const labels = (n: number) =>
    meterModels(
      status({
        meter: { peak_db: Array(n).fill(-10), clipped: Array(n).fill(false) },
      }),
      n,
    ).map((m) => m.label);
  assert.deepEqual(labels(1), ["M"]);
  assert.deepEqual(labels(2), ["L", "R"]);
  assert.deepEqual(labels(3), ["L", "R", "3"]);
  const lamps = meterModels(
    status({ meter: { peak_db: [-3, -3], clipped: [false, true] } }),
    2,
  ).map((m) => m.clipped);
  assert.deepEqual(lamps, [false, true]);
});

test("before the first status the meters are silent, one per ready channel", () => {
  const models = meterModels(null, 2);
  assert.deepEqual(
    models.map((m) => [m.label, drawn(m.cells), m.readout, m.clipped]),
    [
      ["L", "................", "  -∞", false],
      ["R", "................", "  -∞", false],
    ],
  );
});
