// The key tables and the rule that turns a key press into a command.
import type { CommandRecord } from "./records.js";

/** What the matching reads of a key-down event. */
export interface KeyPress {
    key: string;
    code: string;
    ctrlKey: boolean;
    metaKey: boolean;
    shiftKey: boolean;
    repeat: boolean;
    /** The tag name of the event's target, "" when it has none. */
    targetTag: string;
}

export interface KeyRow {
    key: string;
    /** The physical key, so that other layouts and Shift still match. */
    code?: string;
    /** true: Ctrl or Meta held; false or absent: neither held; "any": not looked at. */
    ctrl?: boolean | "any";
    /** Absent: Shift is not looked at. */
    shift?: boolean;
    /** The row also applies while the focus is in a field. */
    inInput?: boolean;
    command: CommandRecord | ((press: KeyPress) => CommandRecord);
}

/** Per screen one list of rows, or lists by the screen's mode. */
export type ScreenKeys = Record<string, KeyRow[] | Record<string, KeyRow[]>>;

export const GLOBAL_KEYS: readonly KeyRow[] = [
    { key: "o", code: "KeyO", ctrl: true, command: { kind: "open_files" } },
    { key: ",", code: "Comma", ctrl: true, command: { kind: "settings" } },
    { key: "=", code: "Equal", ctrl: true, command: { kind: "text_size", step: 1 } },
    { key: "+", ctrl: true, command: { kind: "text_size", step: 1 } },
    { key: "-", code: "Minus", ctrl: true, command: { kind: "text_size", step: -1 } },
    { key: "0", code: "Digit0", ctrl: true, command: { kind: "text_size", step: 0 } },
];

/** Rows of each screen; the screens not listed here add theirs with their own modules. */
export const SCREEN_KEYS: ScreenKeys = {
    files: [
        { key: "r", code: "KeyR", ctrl: true, command: { kind: "record" } },
        { key: "Enter", command: { kind: "continue" } },
        { key: "Delete", command: { kind: "clear_files" } },
        { key: "Backspace", command: { kind: "clear_files" } },
    ],
    loading: [{ key: "Escape", command: { kind: "cancel" } }],
    release: {
        source: [
            { key: "Enter", inInput: true, command: { kind: "find_release" } },
            { key: "Escape", inInput: true, command: { kind: "back" } },
        ],
        candidates: [
            { key: "ArrowUp", command: { kind: "cursor", delta: -1 } },
            { key: "ArrowDown", command: { kind: "cursor", delta: 1 } },
            { key: "Home", command: { kind: "cursor", to: 0 } },
            { key: "End", command: { kind: "cursor", to: -1 } },
            { key: "Enter", command: { kind: "pick_candidate" } },
            { key: "Escape", command: { kind: "back" } },
        ],
        found: [
            { key: "Enter", command: { kind: "use_release" } },
            { key: "Escape", command: { kind: "back" } },
        ],
    },
};

/** Keys that act once however long they are held. */
export const NO_REPEAT_KEYS: ReadonlySet<string> = new Set(["Tab", "Enter"]);

export const REVIEW_ACTIONS: ReadonlySet<string> = new Set([
    "next_side",
    "prev_side",
    "prev",
    "next",
    "nudge",
    "snap_prev_gap",
    "snap_next_gap",
    "add",
    "delete",
    "undo",
    "zoom_in",
    "zoom_out",
    "scroll",
    "play",
    "stop",
    "map",
    "accept",
    "quit",
    "yes",
    "dismiss",
]);

const INPUT_TAGS = new Set(["input", "textarea", "select"]);

function ctrlHeld(press: KeyPress): boolean {
    return press.ctrlKey || press.metaKey;
}

export function rowMatches(row: KeyRow, press: KeyPress): boolean {
    const keyMatches = row.key === press.key || (row.code !== undefined && row.code === press.code);
    const ctrlMatches = row.ctrl === "any" || (row.ctrl ?? false) === ctrlHeld(press);
    const shiftMatches = row.shift === undefined || row.shift === press.shiftKey;
    return keyMatches && ctrlMatches && shiftMatches;
}

function commandOf(row: KeyRow, press: KeyPress): CommandRecord {
    return typeof row.command === "function" ? row.command(press) : row.command;
}

function rowsFor(screenKeys: ScreenKeys, screen: string, mode: string | null): readonly KeyRow[] {
    const rows = screenKeys[screen];
    if (rows === undefined) return [];
    if (Array.isArray(rows)) return rows;
    return (mode !== null && rows[mode]) || [];
}

/** The command for a key press on a screen in a mode, or null. */
export function commandForKey(
    press: KeyPress,
    screen: string,
    mode: string | null,
    screenKeys: ScreenKeys = SCREEN_KEYS,
): CommandRecord | null {
    const inInput = INPUT_TAGS.has(press.targetTag.toLowerCase());
    const global = GLOBAL_KEYS.find((row) => rowMatches(row, press));
    if (global) return commandOf(global, press);
    const row = rowsFor(screenKeys, screen, mode).find(
        (r) => rowMatches(r, press) && (!inInput || r.inInput === true),
    );
    if (row) return commandOf(row, press);
    // In the two yes/no questions every other key without Ctrl answers no.
    if (!ctrlHeld(press)) {
        if (screen === "review" && mode === "confirm_quit") return { kind: "dismiss" };
        if (screen === "record" && mode === "confirm_discard") return { kind: "record_keep" };
    }
    return null;
}

export interface KeyOutcome {
    preventDefault: boolean;
    command: CommandRecord | null;
}

function reloads(press: KeyPress): boolean {
    if (press.key === "F5") return true;
    return ctrlHeld(press) && (press.key === "r" || press.key === "R" || press.code === "KeyR");
}

/** What the window's key listener does with a key-down event. */
export function handleKeyPress(
    press: KeyPress,
    screen: string,
    mode: string | null,
    screenKeys: ScreenKeys = SCREEN_KEYS,
): KeyOutcome {
    // A reload would lose the page's state while the program's jobs go on.
    const noReload = reloads(press);
    if (press.repeat && NO_REPEAT_KEYS.has(press.key))
        return { preventDefault: true, command: null };
    const command = commandForKey(press, screen, mode, screenKeys);
    return { preventDefault: noReload || command !== null, command };
}
