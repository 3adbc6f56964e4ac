import assert from "node:assert/strict";
import { test } from "node:test";
import {
  formatDuration,
  formatRate,
  formatSize,
  formatTime,
  progressBar,
} from "../../../src/app/ui/src/formats.js";

function table<T>(f: (value: T) => string, rows: Array<[T, string]>): void {
  for (const [value, expected] of rows)
    assert.equal(f(value), expected, `input ${String(value)}`);
}

test("times show minutes, seconds and milliseconds, rounded half up and never negative", () => {
  table(formatTime, [
    [83.4567, "1:23.457"],
    [0.0004, "0:00.000"],
    [3600, "60:00.000"],
    [59.9996, "1:00.000"],
    [-3, "0:00.000"],
    [1.0625, "0:01.063"],
    [Number.NaN, "0:00.000"],
  ]);
});

test("durations show whole minutes and seconds", () => {
  table(formatDuration, [
    [59.5, "1:00"],
    [245, "4:05"],
    [0.4, "0:00"],
    [-1, "0:00"],
    [3725, "62:05"],
  ]);
});

test("rates show kilohertz, whole or with one decimal", () => {
  table(formatRate, [
    [48000, "48 kHz"],
    [44100, "44.1 kHz"],
    [88200, "88.2 kHz"],
    [176400, "176.4 kHz"],
    [192000, "192 kHz"],
    [22050, "22.1 kHz"],
  ]);
});

test("sizes turn to gigabytes at 10^9 bytes", () => {
  table(formatSize, [
    [999_999_999, "1000.0 MB"],
    [1_000_000_000, "1.00 GB"],
    [1_500_000, "1.5 MB"],
    [0, "0.0 MB"],
    [12_345_678_901, "12.35 GB"],
  ]);
});

test("progress bars hold 40 cells and a three-character percentage", () => {
  const bar = (full: number, percent: string) =>
    `${"█".repeat(full)}${"░".repeat(40 - full)} ${percent}%`;
  table(progressBar, [
    [0.5, bar(20, " 50")],
    [0.0125, bar(1, "  1")],
    [1, bar(40, "100")],
    [0, bar(0, "  0")],
    [1.7, bar(40, "100")],
    [-0.2, bar(0, "  0")],
    [0.004, bar(0, "  0")],
    [0.996, bar(40, "100")],
  ]);
});
