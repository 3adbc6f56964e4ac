import assert from "node:assert/strict";
import { test } from "node:test";
import {
  progressAfter,
  progressLines,
  startingProgress,
} from "../../../src/app/ui/src/progress.js";
import type { Progress } from "../../../src/app/ui/src/records.js";

const full = (n: number) => "█".repeat(n) + "░".repeat(40 - n);

test("each message sets its line and the latest one wins", () => {
  const rows: Array<[Progress, string]> = [
    [{ step: "searching", what: "A - B" }, "Searching Discogs for A - B…"],
    [{ step: "fetching", n: 2, of: 5 }, "Fetching candidate 2 of 5…"],
    [{ step: "filling_durations" }, "Asking MusicBrainz for track lengths…"],
    [{ step: "measuring" }, "Measuring the album peak…"],
    [
      { step: "writing", track: 3, of: 9, name: "03 Song.flac" },
      "Writing track 3 of 9: 03 Song.flac",
    ],
    [
      { step: "waiting", reason: "rate_limit", secs: 60 },
      "Discogs asks us to slow down; trying again in 60 s…",
    ],
    [
      { step: "waiting", reason: "failed", secs: 4 },
      "Discogs didn't answer; trying again in 4 s…",
    ],
  ];
  let record = startingProgress("Finding the release");
  for (const [message, text] of rows) {
    record = progressAfter(record, message);
    assert.deepEqual(record, { what: "Finding the release", steps: {}, text });
  }
  const unknown = { step: "later" } as unknown as Progress;
  assert.equal(progressAfter(record, unknown).text, record.text);
  assert.deepEqual(progressAfter(null, { step: "measuring" }), {
    what: "",
    steps: {},
    text: "Measuring the album peak…",
  });
});

test("reading bars stand in file order whatever order the messages came in", () => {
  const first = startingProgress("Reading the recordings");
  let record = progressAfter(first, {
    step: "reading",
    file: 1,
    of: 2,
    name: "b.wav",
    fraction: 1,
  });
  record = progressAfter(record, {
    step: "reading",
    file: 0,
    of: 2,
    name: "a.wav",
    fraction: 0.5,
  });
  assert.deepEqual(first.steps, {}, "the earlier record is not changed");
  assert.equal(record.text, "", "reading leaves the line empty");
  assert.deepEqual(progressLines(record), [
    `${full(20)}  50% a.wav`,
    `${full(40)} 100% b.wav`,
  ]);
  record = progressAfter(record, {
    step: "reading",
    file: 0,
    of: 2,
    name: "a.wav",
    fraction: 0.0125,
  });
  assert.equal(progressLines(record)[0], `${full(1)}   1% a.wav`);
  assert.deepEqual(progressLines(null), []);
});
