import assert from "node:assert/strict";
import { test } from "node:test";
import { initialPageState } from "../../../src/app/ui/src/page_state.js";
import type { CandidateDto } from "../../../src/app/ui/src/records.js";
import {
  candidateDescription,
  candidateLines,
  candidatesTitle,
  formatsLine,
  matchText,
  recordingLine,
  savedCutsLine,
  sideLine,
  wayOn,
} from "../../../src/app/ui/src/screen_texts.js";
import { filesState, wavRecording } from "./screen_page.js";

function candidate(more: Partial<CandidateDto>): CandidateDto {
  return {
    id: 1,
    url: "https://www.discogs.com/release/1",
    title: "A - B",
    year: null,
    country: null,
    label: null,
    format: "",
    match: null,
    ...more,
  };
}

test("match texts by kind", () => {
  const rows: Array<[CandidateDto["match"], string]> = [
    [{ kind: "scored", secs_per_side: 2.04 }, "±2.0 s/side"],
    [{ kind: "no_durations" }, "no durations"],
    [{ kind: "side_count", sides: 2, files: 1 }, "2 sides for 1 file"],
    [{ kind: "side_count", sides: 1, files: 2 }, "1 side for 2 files"],
    [{ kind: "not_compared" }, "not compared"],
    [null, ""],
    [{ kind: "other" } as unknown as CandidateDto["match"], ""],
  ];
  for (const [match, text] of rows) assert.equal(matchText(match), text);
});

test("candidate rows pad their matches to the longest and mark the cursor", () => {
  const lines = candidateLines(
    [
      candidate({
        title: "A - B - C",
        year: 1979,
        country: "UK",
        label: "L",
        format: "LP",
        match: { kind: "scored", secs_per_side: 1.25 },
      }),
      candidate({ match: { kind: "not_compared" } }),
      candidate({ year: 0, country: "", label: null }),
    ],
    1,
  );
  assert.deepEqual(lines, [
    "  ±1.3 s/side   A – B - C · 1979 · UK · L · LP",
    "> not compared  A – B",
    "                A – B",
  ]);
  assert.equal(candidatesTitle(0), "0 releases match · best match first");
  assert.equal(candidatesTitle(1), "1 releases match · best match first");
  assert.equal(
    candidateDescription(candidate({ title: "<b>x</b>" })),
    "<b>x</b>",
  );
});

test("the files and release lines", () => {
  assert.equal(
    savedCutsLine(1, 123),
    "Earlier cuts are saved for this file (Discogs release 123); you'll pick up where you left off.",
  );
  assert.equal(
    savedCutsLine(2, 123),
    "Earlier cuts are saved for these files (Discogs release 123); you'll pick up where you left off.",
  );
  const recording = wavRecording(1265.4);
  assert.equal(
    recordingLine(recording),
    "a.wav: WAV 16-bit / 44.1 kHz stereo, 21:05",
  );
  assert.equal(
    recordingLine({
      ...recording,
      container: "AIFF",
      sample_rate: 48000,
      channels: 1,
      bits: 24,
    }),
    "a.wav: AIFF 24-bit / 48.0 kHz mono, 21:05",
  );
  assert.equal(
    sideLine({ name: "A", tracks: 1, expected_secs: null }),
    "Side A: 1 track",
  );
  assert.equal(
    sideLine({ name: "B", tracks: 5, expected_secs: 1201 }),
    "Side B: 5 tracks, 20:01",
  );
  assert.equal(formatsLine(["Vinyl", "LP"], true), "Vinyl · LP");
  assert.equal(
    formatsLine(["Vinyl", "LP"], false),
    "Vinyl · LP · no cover image on Discogs",
  );
});

test("the way on names the recordings or the recording to make", () => {
  const state = initialPageState();
  const rows: Array<[string, object, string]> = [
    [
      "for recording",
      { release: { forRecording: true } },
      "⏎ gets ready to record it · Esc searches again",
    ],
    [
      "no files",
      {},
      "⏎ analyzes the 0 recordings against it · Esc searches again",
    ],
    [
      "one file",
      { files: filesState(["a"]) },
      "⏎ analyzes the 1 recording against it · Esc searches again",
    ],
    [
      "three files",
      { files: filesState(["a", "b", "c"]) },
      "⏎ analyzes the 3 recordings against it · Esc searches again",
    ],
  ];
  for (const [name, patch, text] of rows) {
    assert.equal(wayOn({ ...state, ...patch }), text, name);
  }
});
