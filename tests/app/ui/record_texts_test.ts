import assert from "node:assert/strict";
import { test } from "node:test";
import type { RecordRecord } from "../../../src/app/ui/src/page_state.js";
import {
  formatLongDuration,
  readyFormatText,
  readySideLine,
  recordingTitle,
  recordStatusLine,
  roomText,
  sidePhrase,
  stopStatus,
} from "../../../src/app/ui/src/record_texts.js";
import { live, READY, status } from "./record_page.js";

test("long durations read m:ss below an hour and h:mm:ss from it, floored", () => {
  const cases: Array<[number, string]> = [
    [-5, "0:00"],
    [59.99, "0:59"],
    [3599.9, "59:59"],
    [3600, "1:00:00"],
    [4293918719 / 176400, "6:45:41"],
    [4293918719 / 576000, "2:04:14"],
    [36000 + 61, "10:01:01"],
    [Number.NaN, "0:00"],
  ];
  for (const [secs, text] of cases)
    assert.equal(formatLongDuration(secs), text, String(secs));
  assert.equal(roomText(7454.72), "up to 2:04:14 in one WAV file");
});

test("the ready panel's format, sides and side phrase", () => {
  assert.equal(readyFormatText(READY), "24-bit / 96 kHz stereo WAV");
  assert.equal(
    readyFormatText({
      ...READY,
      format: { rate: 44100, bits: 16, channels: 1 },
      dither: true,
    }),
    "16-bit / 44.1 kHz mono WAV · dithered to 16 bits",
  );
  assert.equal(
    readySideLine({ name: "A", tracks: 1, expected_secs: 1234.4 }),
    "Side A: 1 track, 20:34",
  );
  assert.equal(
    readySideLine({ name: "", tracks: 5, expected_secs: null }),
    "Side –: 5 tracks",
  );
  assert.equal(sidePhrase("B"), "side B");
  assert.equal(sidePhrase(""), "the record");
});

test("the recording title counts the sides, the time and the size", () => {
  assert.equal(
    recordingTitle(status({ secs: 3725.5, bytes: 999_999_999 })),
    "● Recording side A · 1/2 · 1:02:05 · 1000.0 MB",
  );
  const second = live({ current: 1, side: { ...live().side, name: "" } });
  assert.equal(
    recordingTitle(status({ live: second, secs: 5, bytes: 1_000_000_000 })),
    "● Recording the record · 2/2 · 0:05 · 1.00 GB",
  );
});

test("the record status line, stage by stage and state by state", () => {
  const now = 50_000;
  const rec = (patch: Partial<RecordRecord>): Partial<RecordRecord> => ({
    stage: "recording",
    alertUntil: 0,
    ...patch,
  });
  const unnamed = live({ side: { ...live().side, name: "" } });
  const cases: Array<
    [string, Partial<RecordRecord> | null, string | null, string | null]
  > = [
    ["no record", null, null, null],
    ["ready", rec({ stage: "ready", status: status() }), null, null],
    [
      "discard question",
      rec({ stage: "confirm_discard", status: status({ countdown: 3 }) }),
      "Discard this recording? (y/n)",
      "confirm",
    ],
    ["no status yet", rec({ status: null }), "Recording", "recording"],
    [
      "no live view yet",
      rec({ status: status({ live: null }) }),
      "Recording",
      "recording",
    ],
    [
      "countdown",
      rec({ status: status({ countdown: 3 }) }),
      "Side A looks finished · stopping in 3 · Esc keeps recording",
      "confirm",
    ],
    [
      "countdown unnamed",
      rec({ status: status({ countdown: 1, live: unnamed }) }),
      "The record looks finished · stopping in 1 · Esc keeps recording",
      "confirm",
    ],
    [
      "flip",
      rec({
        status: status({
          live: live({
            waiting: true,
            flip_from: "A",
            current: 1,
            side: { ...live().side, name: "B" },
          }),
        }),
      }),
      "Side A done · flip to side B",
      "note",
    ],
    [
      "waiting",
      rec({ status: status({ live: live({ waiting: true }) }) }),
      "Recording · drop the needle on side A",
      "recording",
    ],
    [
      "alert",
      rec({
        alertUntil: now + 1,
        status: status({ overrun_secs: 0.5, dropouts: 2, clipped_samples: 7 }),
      }),
      "0.50 s dropped: the computer fell behind · the input glitched 2× · clipping: 7 samples at full scale · lower the input gain",
      "error",
    ],
    [
      "clip alert alone",
      rec({ alertUntil: now + 1, status: status({ clipped_samples: 1 }) }),
      "Clipping: 1 samples at full scale · lower the input gain",
      "error",
    ],
    [
      "glitch alert alone",
      rec({ alertUntil: now + 1, status: status({ dropouts: 1 }) }),
      "The input glitched 1×",
      "error",
    ],
    [
      "alert over",
      rec({ alertUntil: now, status: status({ clipped_samples: 7 }) }),
      "Recording side A · ⏎ stops · Esc discards",
      "recording",
    ],
    [
      "plain",
      rec({ status: status() }),
      "Recording side A · ⏎ stops · Esc discards",
      "recording",
    ],
    [
      "plain unnamed",
      rec({ status: status({ live: unnamed }) }),
      "Recording the record · ⏎ stops · Esc discards",
      "recording",
    ],
  ];
  for (const [name, record, text, kind] of cases) {
    const line = recordStatusLine(record, now);
    assert.deepEqual(
      line && [line.text, line.kind],
      text === null ? null : [text, kind],
      name,
    );
  }
});

test("a stop's message and the analysis's status make two sentences", () => {
  const cases: Array<
    [
      string,
      "note" | "error",
      { text: string; kind: "note" | "error" } | null,
      string,
      string,
    ]
  > = [
    [
      "Stopped after the last side.",
      "note",
      null,
      "Stopped after the last side.",
      "note",
    ],
    [
      "Stopped after the last side.",
      "note",
      { text: "Side A is short.", kind: "error" },
      "Stopped after the last side. Side A is short.",
      "error",
    ],
    [
      "Stopped after the last side.",
      "note",
      { text: "Using the saved cuts.", kind: "note" },
      "Stopped after the last side. Using the saved cuts.",
      "note",
    ],
    [
      "the disk is full; what was recorded is kept",
      "error",
      { text: "Side B is missing.", kind: "error" },
      "the disk is full; what was recorded is kept. Side B is missing.",
      "error",
    ],
    [
      "the disk is full; what was recorded is kept",
      "error",
      null,
      "the disk is full; what was recorded is kept",
      "error",
    ],
  ];
  for (const [message, kind, earlier, text, shown] of cases) {
    assert.deepEqual(stopStatus(message, kind, earlier), { text, kind: shown });
  }
});
