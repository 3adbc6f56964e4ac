import assert from "node:assert/strict";
import { test } from "node:test";
import type { Handlers } from "../../../src/app/ui/src/page.js";
import {
  initialPageState,
  type PageState,
} from "../../../src/app/ui/src/page_state.js";
import type { ReleaseDto } from "../../../src/app/ui/src/records.js";
import {
  drawRecord,
  drawRecordHeader,
} from "../../../src/app/ui/src/record_view.js";
import { live, READY, status } from "./record_page.js";
import { bound, templateText } from "./template_text.js";

const handlers = { openLink: () => {}, dragOver: () => {} } as Handlers;
const state = (patch: Partial<PageState>): PageState => ({
  ...initialPageState(),
  screen: "record",
  ...patch,
});

test("the ready panel: device, format, note, file, room, advice, sides and what to do", () => {
  const ready = {
    ...READY,
    note: "Opened through the sound server.",
    advice: "Choose the device itself for a bit-exact recording.",
  };
  const text = templateText(
    drawRecord(state({ record: { stage: "ready", ready } }), handlers),
  );
  assert.equal(
    text,
    "Ready to record input USB Audio CODEC format 24-bit / 96 kHz stereo WAV " +
      "Opened through the sound server. file /music/Artist - Title.wav " +
      "room up to 2:04:14 in one WAV file " +
      "Choose the device itself for a bit-exact recording. " +
      "Side A: 3 tracks, 20:00 Side B: 1 track " +
      "Set the gain so the loudest part peaks around −6 dB. Then press ⏎ and drop the needle on side A. " +
      "Flip when a side ends; recording stops by itself after the last side.",
  );
  const nameless = {
    ...READY,
    sides: [{ name: "", tracks: 2, expected_secs: null }],
  };
  const other = templateText(
    drawRecord(
      state({ record: { stage: "ready", ready: nameless } }),
      handlers,
    ),
  );
  assert.match(
    other,
    /Side –: 2 tracks Set the gain .* drop the needle on the record\./,
  );
});

test("the panel of the other stages", () => {
  const cases: Array<[Partial<PageState>, string]> = [
    [{ record: null }, "Opening the input device…"],
    [{ record: { stage: "opening" } }, "Opening the input device…"],
    [
      { record: { stage: "failed", error: "no input device" } },
      "Can't record no input device Change the input device or the recordings folder in Settings (Ctrl+,), then press ⏎ to try again.",
    ],
    [{ record: { stage: "stopping" } }, "Finishing the recording…"],
    [{ record: { stage: "starting", status: null } }, "Starting…"],
    [
      { record: { stage: "recording", status: status({ live: null }) } },
      "Starting…",
    ],
  ];
  for (const [patch, text] of cases)
    assert.equal(templateText(drawRecord(state(patch), handlers)), text);
});

test("the live panel: the ruler's range and the side's tracks, found, predicted and unknown", () => {
  const view = live({ view_from: 500, view_to: 90_250 });
  view.side.tracks = [
    {
      pos: "A1",
      title: "One",
      start_frame: 1000,
      length_frames: 61_500,
      listed_secs: 62,
      found: true,
    },
    {
      pos: "A2",
      title: "Two",
      start_frame: 62_500,
      length_frames: null,
      listed_secs: 180.4,
      found: false,
    },
    {
      pos: "A3",
      title: "Three",
      start_frame: null,
      length_frames: null,
      listed_secs: null,
      found: false,
    },
  ];
  const drawn = drawRecord(
    state({ record: { stage: "recording", status: status({ live: view }) } }),
    handlers,
  );
  assert.equal(
    templateText(drawn),
    "0:00.500 1:30.250 Pos Title Start Length Listed " +
      "✓ A1 One 0:01.000 1:01.500 1:02 ~ A2 Two 1:02.500 – 3:00 A3 Three – –",
  );
  assert.deepEqual(
    bound(drawn, "class").filter((c) => c === "predicted" || c === ""),
    ["", "predicted", "predicted"],
  );
  assert.ok(bound(drawn, "title").includes("Three"));
});

test("the header: the release line and meters once ready, then the recording's title", () => {
  const found = { line: "Artist – Title (1977)" } as ReleaseDto;
  assert.equal(
    templateText(
      drawRecordHeader(
        state({ release: { found }, record: { stage: "opening" } }),
      ),
    ),
    "Record · Artist – Title (1977)",
  );
  const ready = drawRecordHeader(
    state({
      release: { found },
      record: { stage: "ready", ready: READY, status: null },
    }),
  );
  assert.equal(
    templateText(ready),
    "Record · Artist – Title (1977) L ▯▯▯▯▯▯▯▯▯▯▯▯▯▯▯▯ -∞R ▯▯▯▯▯▯▯▯▯▯▯▯▯▯▯▯ -∞",
  );
  const clipped = status({
    meter: { peak_db: [-0.0005, -6], clipped: [true, false] },
  });
  const rec = drawRecordHeader(
    state({
      record: {
        stage: "recording",
        ready: { ...READY, format: { ...READY.format, channels: 1 } },
        status: clipped,
      },
    }),
  );
  assert.equal(
    templateText(rec),
    "● Recording side A · 1/2 · 0:30 · 17.3 MB L ▮▮▮▮▮▮▮▮▮▮▮▮▮▮▮▮ -0.0 CLIPR ▮▮▮▮▮▮▮▮▮▮▮▮▮▮▯▯ -6.0",
  );
  assert.ok(
    bound(rec, "class").includes("header recording"),
    "the header turns red",
  );
});
