import assert from "node:assert/strict";
import { test } from "node:test";
import { hintLine, legendOf } from "../../../src/app/ui/src/legend.js";
import {
  initialPageState,
  type PageState,
} from "../../../src/app/ui/src/page_state.js";
import type { RecordStatus } from "../../../src/app/ui/src/records.js";

function state(patch: Partial<PageState>): PageState {
  return { ...initialPageState(), ...patch };
}

test("entries separated by a middle dot draw their leading keys", () => {
  assert.deepEqual(
    legendOf("⏎ save · Esc back · Tab next field · Ctrl+= Ctrl+- text size"),
    {
      separator: " · ",
      entries: [
        { keys: ["⏎"], text: "save" },
        { keys: ["Esc"], text: "back" },
        { keys: ["Tab"], text: "next field" },
        { keys: ["Ctrl+=", "Ctrl+-"], text: "text size" },
      ],
    },
  );
  assert.deepEqual(
    legendOf("y discard the recording · any other key keeps recording"),
    {
      separator: " · ",
      entries: [
        { keys: ["y"], text: "discard the recording" },
        { keys: [], text: "any other key keeps recording" },
      ],
    },
  );
  assert.deepEqual(legendOf(""), { separator: "", entries: [] });
  assert.deepEqual(legendOf("Esc cancel"), {
    separator: "  ",
    entries: [{ keys: ["Esc"], text: "cancel" }],
  });
  assert.deepEqual(legendOf("Esc"), {
    separator: "  ",
    entries: [{ keys: [], text: "Esc" }],
  });
  assert.deepEqual(legendOf("Ctrl+O Ctrl+R"), {
    separator: "  ",
    entries: [{ keys: ["Ctrl+O"], text: "Ctrl+R" }],
  });
});

test("a line that reads as one phrase stays one entry; a word's comma stays out of the keys", () => {
  assert.deepEqual(legendOf("⏎ start over with other recordings"), {
    separator: "  ",
    entries: [{ keys: ["⏎"], text: "start over with other recordings" }],
  });
  assert.deepEqual(
    legendOf("↑↓ choose · ⏎ mark, then ⏎ on another to swap · Esc done")
      .entries,
    [
      { keys: ["↑↓"], text: "choose" },
      { keys: ["⏎"], text: "mark, then ⏎ on another to swap" },
      { keys: ["Esc"], text: "done" },
    ],
  );
});

test("the review legend pairs its words into twelve entries", () => {
  const line = hintLine(state({ screen: "review" }));
  assert.deepEqual(legendOf(line), {
    separator: "  ",
    entries: [
      { keys: ["↑↓"], text: "pick" },
      { keys: ["←→"], text: "move" },
      { keys: ["[]"], text: "gap" },
      { keys: ["a"], text: "add" },
      { keys: ["d"], text: "del" },
      { keys: ["u"], text: "undo" },
      { keys: ["+-"], text: "zoom" },
      { keys: ["<>"], text: "scroll" },
      { keys: ["␣,."], text: "play" },
      { keys: ["m"], text: "map" },
      { keys: ["⏎"], text: "write" },
      { keys: ["q"], text: "quit" },
    ],
  });
});

test("the hint line follows the screen and its mode", () => {
  const rows: Array<[string, Partial<PageState>, string]> = [
    [
      "files",
      { screen: "files" },
      "Ctrl+O open recordings · Ctrl+R record a record · ⏎ continue · Del clear · Ctrl+, settings",
    ],
    ["loading", { screen: "loading" }, "Esc cancel"],
    [
      "release found",
      { screen: "release", release: { stage: "found" } },
      "⏎ analyze · Esc search again",
    ],
    [
      "release found for recording",
      { screen: "release", release: { stage: "found", forRecording: true } },
      "⏎ get ready to record · Esc search again",
    ],
    [
      "release candidates for recording",
      {
        screen: "release",
        release: { stage: "candidates", forRecording: true },
      },
      "↑↓ pick · ⏎ use it · Esc search again",
    ],
    ["record without a record", { screen: "record" }, "Esc back"],
    [
      "record starting",
      { screen: "record", record: { stage: "starting" } },
      "",
    ],
    [
      "record stopping",
      { screen: "record", record: { stage: "stopping" } },
      "",
    ],
    [
      "record countdown",
      {
        screen: "record",
        record: {
          stage: "recording",
          status: { countdown: 3 } as RecordStatus,
        },
      },
      "⏎ stop now · Esc keep recording",
    ],
    [
      "record recording",
      {
        screen: "record",
        record: {
          stage: "recording",
          status: { countdown: null } as RecordStatus,
        },
      },
      "⏎ stop and review · Esc discard",
    ],
    [
      "write options",
      { screen: "write", write: {} },
      "⏎ write the tracks · Esc back to review · Tab next option",
    ],
    [
      "write done",
      { screen: "write", write: { summary: {} as never } },
      "⏎ start over with other recordings",
    ],
    [
      "review quit question",
      { screen: "review", review: { view: { mode: "confirm_quit" } as never } },
      "y quit without writing · any other key stays",
    ],
  ];
  for (const [name, patch, expected] of rows)
    assert.equal(hintLine(state(patch)), expected, name);
});
