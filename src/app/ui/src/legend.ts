// The hint line of the screen and mode in view, and how it is cut into legend entries.
import { modeOf } from "./mode.js";
import type { PageState } from "./page_state.js";

export const HINTS: Record<string, string | Record<string, string>> = {
    files: "Ctrl+O open recordings · Ctrl+R record a record · ⏎ continue · Del clear · Ctrl+, settings",
    settings: "⏎ save · Esc back · Tab next field · Ctrl+= Ctrl+- text size",
    loading: "Esc cancel",
    release: {
        source: "⏎ find · Esc back · Tab next field",
        candidates: "↑↓ pick · ⏎ use it · Esc search again",
        found: "⏎ analyze · Esc search again",
        found_record: "⏎ get ready to record · Esc search again",
    },
    record: {
        opening: "Esc back",
        failed: "⏎ try again · Esc back · Ctrl+, settings",
        ready: "⏎ start recording · Esc back · Ctrl+, settings",
        starting: "",
        recording: "⏎ stop and review · Esc discard",
        countdown: "⏎ stop now · Esc keep recording",
        confirm_discard: "y discard the recording · any other key keeps recording",
        stopping: "",
    },
    write: {
        options: "⏎ write the tracks · Esc back to review · Tab next option",
        done: "⏎ start over with other recordings",
    },
    review: {
        normal: "↑↓ pick ←→ move [] gap a add d del u undo +- zoom <> scroll ␣,. play m map ⏎ write q quit",
        confirm_quit: "y quit without writing · any other key stays",
        mapping: "↑↓ choose · ⏎ mark, then ⏎ on another to swap · Esc done",
    },
};

/** The hint line in force; "" when the screen has none. */
export function hintLine(state: Readonly<PageState>): string {
    const entry = HINTS[state.screen];
    if (entry === undefined) return "";
    if (typeof entry === "string") return entry;
    const mode = modeOf(state);
    if (state.screen === "release" && mode === "found" && state.release?.forRecording) {
        return entry["found_record"] ?? "";
    }
    return (mode !== null ? entry[mode] : undefined) ?? entry["normal"] ?? "";
}

export interface LegendEntry {
    /** Drawn each as a key; empty for an entry of plain text. */
    keys: string[];
    text: string;
}

export interface Legend {
    /** What stands between two entries. */
    separator: string;
    entries: LegendEntry[];
}

// A word of the text, not a key; it may end a clause with a comma ("mark, then").
const WORD = /^[a-z]{3,},?$/;

function legendEntry(entry: string): LegendEntry {
    const words = entry.split(" ");
    let keyCount = words.findIndex((word) => WORD.test(word));
    if (keyCount < 0) keyCount = words.length > 1 ? 1 : 0;
    if (keyCount === 0) return { keys: [], text: entry };
    return { keys: words.slice(0, keyCount), text: words.slice(keyCount).join(" ") };
}

export function legendOf(line: string): Legend {
    if (line === "") return { separator: "", entries: [] };
    if (line.includes(" · ")) {
        return { separator: " · ", entries: line.split(" · ").map(legendEntry) };
    }
    const words = line.split(" ");
    const pairs: string[] = [];
    for (let i = 0; i < words.length; i += 2) pairs.push(words.slice(i, i + 2).join(" "));
    // Pairs only where every pair leads with its key; a line that reads as one phrase stays whole.
    if (pairs.some((pair) => WORD.test(pair.split(" ")[0]!))) {
        return { separator: "  ", entries: [legendEntry(line)] };
    }
    return { separator: "  ", entries: pairs.map(legendEntry) };
}

export function hintLegend(state: Readonly<PageState>): Legend {
    return legendOf(hintLine(state));
}
