import assert from "node:assert/strict";
import { test } from "node:test";
import { handleKeyPress } from "../../../src/app/ui/src/keys.js";
import { reviewPage, view } from "./review_fixture.js";
import { press } from "./key_press.js";
import { settle } from "./screen_page.js";

// Installing the flows puts the review and write rows in the key tables.
reviewPage();

const review = (key: string, more = {}, mode = "normal") =>
  handleKeyPress(press(key, more), "review", mode).command;

test("the arrows nudge by 100 ms, 10 with Shift and 1000 with Ctrl; Meta gives the plain steps", () => {
  const rows: Array<[string, object, number]> = [
    ["ArrowRight", {}, 100],
    ["ArrowRight", { shiftKey: true }, 10],
    ["ArrowRight", { ctrlKey: true }, 1000],
    ["ArrowRight", { ctrlKey: true, shiftKey: true }, 1000],
    ["ArrowRight", { metaKey: true }, 100],
    ["ArrowLeft", {}, -100],
    ["ArrowLeft", { shiftKey: true }, -10],
    ["ArrowLeft", { ctrlKey: true }, -1000],
  ];
  for (const [key, mods, ms] of rows) {
    assert.deepEqual(
      review(key, mods),
      { kind: "nudge", ms },
      `${key} ${JSON.stringify(mods)}`,
    );
  }
});

test("each review key sends its action record unchanged", () => {
  const rows: Array<[string, object, object]> = [
    ["Tab", {}, { kind: "next_side" }],
    ["Tab", { shiftKey: true }, { kind: "prev_side" }],
    ["ArrowUp", {}, { kind: "prev" }],
    ["ArrowDown", {}, { kind: "next" }],
    ["[", {}, { kind: "snap_prev_gap" }],
    ["]", {}, { kind: "snap_next_gap" }],
    ["a", {}, { kind: "add" }],
    ["d", {}, { kind: "delete" }],
    ["u", {}, { kind: "undo" }],
    ["+", { shiftKey: true }, { kind: "zoom_in" }],
    ["=", {}, { kind: "zoom_in" }],
    ["-", {}, { kind: "zoom_out" }],
    ["<", { shiftKey: true }, { kind: "scroll", by: -0.5 }],
    [">", { shiftKey: true }, { kind: "scroll", by: 0.5 }],
    [" ", {}, { kind: "play", before: -3, after: 3 }],
    [",", {}, { kind: "play", before: -3, after: 0 }],
    [".", {}, { kind: "play", before: 0, after: 3 }],
    ["Escape", {}, { kind: "stop" }],
    ["m", {}, { kind: "map" }],
    ["Enter", {}, { kind: "accept" }],
    ["q", {}, { kind: "quit" }],
    ["y", {}, { kind: "yes" }],
  ];
  for (const [key, mods, command] of rows)
    assert.deepEqual(review(key, mods), command, key);
});

test("letters are case-sensitive and Ctrl keeps the plain rows from matching", () => {
  assert.equal(review("A", { shiftKey: true }), null);
  assert.equal(review("d", { ctrlKey: true }), null);
  assert.deepEqual(review("=", { ctrlKey: true, code: "Equal" }), {
    kind: "text_size",
    step: 1,
  });
  assert.deepEqual(review("o", { ctrlKey: true, code: "KeyO" }), {
    kind: "open_files",
  });
});

test("in the quit question any other key without Ctrl answers no, and the rows still act", () => {
  const ask = (key: string, more = {}) => review(key, more, "confirm_quit");
  assert.deepEqual(ask("y"), { kind: "yes" });
  assert.deepEqual(ask("d"), { kind: "delete" });
  assert.deepEqual(ask("Shift", { shiftKey: true }), { kind: "dismiss" });
  assert.deepEqual(ask("A", { shiftKey: true }), { kind: "dismiss" });
  assert.deepEqual(ask("Y", { shiftKey: true }), { kind: "dismiss" });
  assert.equal(ask("Control", { ctrlKey: true }), null);
  assert.equal(
    review("Shift", { shiftKey: true }),
    null,
    "not outside the question",
  );
});

test("held Tab acts once; a held arrow nudges at every repetition", async () => {
  assert.equal(review("Tab", { repeat: true }), null);
  const { page, transport } = reviewPage();
  transport.answer("review_apply", () => view());
  for (let i = 0; i < 3; i++) page.onKey(press("ArrowLeft", { repeat: i > 0 }));
  await settle();
  assert.deepEqual(
    transport.calls.map((c) => c.args["action"]),
    [1, 2, 3].map(() => ({ kind: "nudge", ms: -100 })),
  );
});

test("the write screen's keys act in its fields before writing, and both keys start over after", () => {
  const write = (key: string, mode: string, more = {}) =>
    handleKeyPress(press(key, more), "write", mode).command;
  assert.deepEqual(write("Enter", "options", { targetTag: "INPUT" }), {
    kind: "write_tracks",
  });
  assert.deepEqual(write("Escape", "options", { targetTag: "INPUT" }), {
    kind: "back",
  });
  assert.deepEqual(write("Enter", "options", { shiftKey: true }), {
    kind: "write_tracks",
  });
  assert.equal(write("Enter", "options", { ctrlKey: true }), null);
  assert.deepEqual(write("Enter", "done"), { kind: "start_over" });
  assert.deepEqual(write("Escape", "done"), { kind: "start_over" });
  assert.equal(write("Enter", "done", { targetTag: "INPUT" }), null);
});
