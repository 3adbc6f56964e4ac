import assert from "node:assert/strict";
import { test } from "node:test";
import {
  storedTextSize,
  textSizeAfter,
  textSizeStatus,
  textSizeText,
  TEXT_SIZES,
} from "../../../src/app/ui/src/text_size.js";

test("text size keys step through the nine sizes and stop at the ends", () => {
  const rows: Array<[number | undefined, number, number]> = [
    [undefined, 1, 1.1],
    [1, 1, 1.1],
    [1.1, 1, 1.25],
    [2, 1, 2],
    [0.8, -1, 0.8],
    [0.9, -1, 0.8],
    [1.8, 0, 1],
    [0.8, 0, 1],
    [1.5, 1, 1.1],
    [1.5, -1, 0.9],
  ];
  for (const [zoom, step, expected] of rows) {
    assert.equal(
      textSizeAfter(zoom, step),
      expected,
      `zoom ${zoom} step ${step}`,
    );
  }
});

test("a stored size other than a step starts at 100%", () => {
  const rows: Array<[string | null, number]> = [
    [null, 1],
    ["", 1],
    ["1.5", 1],
    ["abc", 1],
    ["3", 1],
    ["0.8", 0.8],
    ["1.25", 1.25],
    ["2", 2],
  ];
  for (const [stored, expected] of rows)
    assert.equal(storedTextSize(stored), expected, `stored ${stored}`);
});

test("each size has its stored text and status", () => {
  const percents = TEXT_SIZES.map((f) => textSizeStatus(f));
  assert.deepEqual(
    percents,
    [80, 90, 100, 110, 125, 140, 160, 180, 200].map(
      (p) => `Text size ${p}% · Ctrl+0 resets`,
    ),
  );
  assert.deepEqual(TEXT_SIZES.map(textSizeText), [
    "0.8",
    "0.9",
    "1",
    "1.1",
    "1.25",
    "1.4",
    "1.6",
    "1.8",
    "2",
  ]);
  for (const f of TEXT_SIZES) assert.equal(storedTextSize(textSizeText(f)), f);
});
