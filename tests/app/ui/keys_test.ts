import assert from "node:assert/strict";
import { test } from "node:test";
import {
  commandForKey,
  handleKeyPress,
  rowMatches,
  type ScreenKeys,
} from "../../../src/app/ui/src/keys.js";
import { press } from "./key_press.js";

test("a row matches by key value or physical key, with Ctrl or Meta and Shift as it says", () => {
  const ctrlO = {
    key: "o",
    code: "KeyO",
    ctrl: true,
    command: { kind: "open_files" },
  } as const;
  const rows: Array<[string, boolean, ReturnType<typeof press>]> = [
    ["Ctrl+o", true, press("o", { ctrlKey: true })],
    ["Meta+o", true, press("o", { metaKey: true })],
    ["Ctrl+щ on the O key", true, press("щ", { code: "KeyO", ctrlKey: true })],
    [
      "Ctrl+Shift+O",
      true,
      press("O", { code: "KeyO", ctrlKey: true, shiftKey: true }),
    ],
    ["o alone", false, press("o", { code: "KeyO" })],
    ["Ctrl+p", false, press("p", { code: "KeyP", ctrlKey: true })],
  ];
  for (const [name, expected, p] of rows)
    assert.equal(rowMatches(ctrlO, p), expected, name);

  const enter = { key: "Enter", command: { kind: "continue" } };
  assert.equal(
    rowMatches(enter, press("Enter", { shiftKey: true })),
    true,
    "Shift not looked at",
  );
  assert.equal(
    rowMatches(enter, press("Enter", { ctrlKey: true })),
    false,
    "Ctrl absent means not held",
  );
  const anyCtrl = {
    key: "Enter",
    ctrl: "any" as const,
    command: { kind: "x" },
  };
  assert.equal(rowMatches(anyCtrl, press("Enter", { ctrlKey: true })), true);
  const noShift = { key: "a", shift: false, command: { kind: "x" } };
  assert.equal(rowMatches(noShift, press("a", { shiftKey: true })), false);
});

test("global keys work on every screen and inside fields", () => {
  const inField = { targetTag: "INPUT" };
  const rows: Array<[string, ReturnType<typeof press>, object | null]> = [
    [
      "Ctrl+O in a field",
      press("o", { code: "KeyO", ctrlKey: true, ...inField }),
      { kind: "open_files" },
    ],
    [
      "Ctrl+щ",
      press("щ", { code: "KeyO", ctrlKey: true }),
      { kind: "open_files" },
    ],
    [
      "Ctrl+, in a text area",
      press(",", { code: "Comma", ctrlKey: true, targetTag: "textarea" }),
      { kind: "settings" },
    ],
    [
      "Ctrl+= in a field",
      press("=", { code: "Equal", ctrlKey: true, ...inField }),
      { kind: "text_size", step: 1 },
    ],
    [
      "Ctrl++ on another layout",
      press("+", { code: "BracketRight", ctrlKey: true }),
      { kind: "text_size", step: 1 },
    ],
    [
      "Ctrl+Shift+= gives +",
      press("+", { code: "Equal", ctrlKey: true, shiftKey: true }),
      { kind: "text_size", step: 1 },
    ],
    [
      "Ctrl+-",
      press("-", { code: "Minus", ctrlKey: true }),
      { kind: "text_size", step: -1 },
    ],
    [
      "Ctrl+0",
      press("0", { code: "Digit0", ctrlKey: true }),
      { kind: "text_size", step: 0 },
    ],
    [
      "Ctrl+à on the 0 key",
      press("à", { code: "Digit0", ctrlKey: true }),
      { kind: "text_size", step: 0 },
    ],
    ["plain o", press("o", { code: "KeyO" }), null],
  ];
  for (const [name, p, expected] of rows) {
    assert.deepEqual(commandForKey(p, "settings", null), expected, name);
  }
});

test("screen rows apply by mode and only when marked for fields", () => {
  const keys: ScreenKeys = {
    settings: [
      { key: "Enter", inInput: true, command: { kind: "save_settings" } },
    ],
    release: {
      source: [
        { key: "Enter", inInput: true, command: { kind: "find_release" } },
      ],
      candidates: [
        {
          key: "ArrowDown",
          command: (p) => ({ kind: "cursor", delta: p.shiftKey ? 10 : 1 }),
        },
      ],
    },
    files: [{ key: "Enter", command: { kind: "continue" } }],
  };
  const rows: Array<
    [string, string, string | null, ReturnType<typeof press>, object | null]
  > = [
    [
      "Enter in a settings field saves",
      "settings",
      null,
      press("Enter", { targetTag: "INPUT" }),
      { kind: "save_settings" },
    ],
    [
      "Enter in a field of files does nothing",
      "files",
      null,
      press("Enter", { targetTag: "select" }),
      null,
    ],
    [
      "Enter on files continues",
      "files",
      null,
      press("Enter"),
      { kind: "continue" },
    ],
    [
      "rows of the mode",
      "release",
      "source",
      press("Enter"),
      { kind: "find_release" },
    ],
    [
      "row functions get the press",
      "release",
      "candidates",
      press("ArrowDown", { shiftKey: true }),
      { kind: "cursor", delta: 10 },
    ],
    ["a mode without rows", "release", "found", press("Enter"), null],
    ["a screen without rows", "write", "options", press("Enter"), null],
  ];
  for (const [name, screen, mode, p, expected] of rows) {
    assert.deepEqual(commandForKey(p, screen, mode, keys), expected, name);
  }
});

test("the two questions take any key without Ctrl as no", () => {
  const keys: ScreenKeys = {
    review: [
      { key: "y", command: { kind: "yes" } },
      { key: "ArrowUp", command: { kind: "prev" } },
    ],
    record: {
      confirm_discard: [{ key: "y", command: { kind: "record_discard" } }],
    },
  };
  const rows: Array<
    [string, string, string, ReturnType<typeof press>, object | null]
  > = [
    ["y quits", "review", "confirm_quit", press("y"), { kind: "yes" }],
    [
      "Shift alone stays",
      "review",
      "confirm_quit",
      press("Shift", { shiftKey: true }),
      { kind: "dismiss" },
    ],
    [
      "other rows still act",
      "review",
      "confirm_quit",
      press("ArrowUp"),
      { kind: "prev" },
    ],
    [
      "Ctrl alone does nothing",
      "review",
      "confirm_quit",
      press("Control", { ctrlKey: true }),
      null,
    ],
    [
      "y discards",
      "record",
      "confirm_discard",
      press("y"),
      { kind: "record_discard" },
    ],
    [
      "Y keeps recording",
      "record",
      "confirm_discard",
      press("Y", { shiftKey: true }),
      { kind: "record_keep" },
    ],
    [
      "Alt alone keeps recording",
      "record",
      "confirm_discard",
      press("Alt"),
      { kind: "record_keep" },
    ],
    [
      "Meta alone does nothing",
      "record",
      "confirm_discard",
      press("Meta", { metaKey: true }),
      null,
    ],
    ["not in the normal mode", "review", "normal", press("x"), null],
  ];
  for (const [name, screen, mode, p, expected] of rows) {
    assert.deepEqual(commandForKey(p, screen, mode, keys), expected, name);
  }
});

test("the page never reloads and held Enter or Tab act once", () => {
  const rows: Array<
    [string, string, ReturnType<typeof press>, boolean, object | null]
  > = [
    ["F5", "files", press("F5"), true, null],
    ["F5 on review", "review", press("F5"), true, null],
    [
      "Ctrl+R on files records",
      "files",
      press("r", { code: "KeyR", ctrlKey: true }),
      true,
      { kind: "record" },
    ],
    [
      "Ctrl+Shift+R on files records",
      "files",
      press("R", { code: "KeyR", ctrlKey: true, shiftKey: true }),
      true,
      { kind: "record" },
    ],
    [
      "Ctrl+к on the R key",
      "files",
      press("к", { code: "KeyR", ctrlKey: true }),
      true,
      { kind: "record" },
    ],
    [
      "Ctrl+R elsewhere does nothing",
      "settings",
      press("r", { code: "KeyR", ctrlKey: true }),
      true,
      null,
    ],
    [
      "Enter on files continues",
      "files",
      press("Enter"),
      true,
      { kind: "continue" },
    ],
    [
      "held Enter acts once",
      "files",
      press("Enter", { repeat: true }),
      true,
      null,
    ],
    [
      "held Tab moves once",
      "settings",
      press("Tab", { repeat: true }),
      true,
      null,
    ],
    ["Tab keeps its default", "settings", press("Tab"), false, null],
    [
      "a held arrow repeats",
      "files",
      press("ArrowDown", { repeat: true }),
      false,
      null,
    ],
    [
      "Esc cancels on loading",
      "loading",
      press("Escape"),
      true,
      { kind: "cancel" },
    ],
    ["Enter on loading does nothing", "loading", press("Enter"), false, null],
    [
      "Delete on files clears",
      "files",
      press("Delete"),
      true,
      { kind: "clear_files" },
    ],
    [
      "Backspace in a field keeps its default",
      "files",
      press("Backspace", { targetTag: "INPUT" }),
      false,
      null,
    ],
  ];
  for (const [name, screen, p, prevent, command] of rows) {
    assert.deepEqual(
      handleKeyPress(p, screen, null),
      { preventDefault: prevent, command },
      name,
    );
  }
});
