// The review screen's keys: one list for all its modes, since the program decides what each
// action means in the mode it is in; and the write screen's keys by mode.
import type { KeyPress, KeyRow } from "./keys.js";
import type { CommandRecord } from "./records.js";

/** A nudge of the selected marker: 1000 ms with Ctrl, else 10 ms with Shift, else 100 ms. */
export function nudgeCommand(direction: -1 | 1): (press: KeyPress) => CommandRecord {
    return (press) => ({
        kind: "nudge",
        ms: direction * (press.ctrlKey ? 1000 : press.shiftKey ? 10 : 100),
    });
}

export const REVIEW_KEYS: readonly KeyRow[] = [
    { key: "Tab", shift: false, command: { kind: "next_side" } },
    { key: "Tab", shift: true, command: { kind: "prev_side" } },
    { key: "ArrowUp", command: { kind: "prev" } },
    { key: "ArrowDown", command: { kind: "next" } },
    { key: "ArrowLeft", ctrl: "any", command: nudgeCommand(-1) },
    { key: "ArrowRight", ctrl: "any", command: nudgeCommand(1) },
    { key: "[", command: { kind: "snap_prev_gap" } },
    { key: "]", command: { kind: "snap_next_gap" } },
    { key: "a", command: { kind: "add" } },
    { key: "d", command: { kind: "delete" } },
    { key: "u", command: { kind: "undo" } },
    { key: "+", command: { kind: "zoom_in" } },
    { key: "=", command: { kind: "zoom_in" } },
    { key: "-", command: { kind: "zoom_out" } },
    { key: "<", command: { kind: "scroll", by: -0.5 } },
    { key: ">", command: { kind: "scroll", by: 0.5 } },
    { key: " ", command: { kind: "play", before: -3, after: 3 } },
    { key: ",", command: { kind: "play", before: -3, after: 0 } },
    { key: ".", command: { kind: "play", before: 0, after: 3 } },
    { key: "Escape", command: { kind: "stop" } },
    { key: "m", command: { kind: "map" } },
    { key: "Enter", command: { kind: "accept" } },
    { key: "q", command: { kind: "quit" } },
    { key: "y", command: { kind: "yes" } },
];

/** The options rows act in the form's fields too; Shift does not matter, Ctrl stops them. */
export const WRITE_KEYS: Record<string, KeyRow[]> = {
    options: [
        { key: "Enter", inInput: true, command: { kind: "write_tracks" } },
        { key: "Escape", inInput: true, command: { kind: "back" } },
    ],
    done: [
        { key: "Enter", command: { kind: "start_over" } },
        { key: "Escape", command: { kind: "start_over" } },
    ],
};
