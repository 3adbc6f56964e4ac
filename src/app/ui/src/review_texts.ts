// The review screen's texts and the ruler's layout, worked out from a view without a document.
import { formatDuration, formatTime } from "./formats.js";
import type { Status } from "./page_state.js";
import type { ReviewSideDto, ReviewTrackDto, ReviewView } from "./records.js";

export const QUIT_QUESTION = "Quit without writing tracks? Your cuts are saved. (y/n)";
export const PLAYING = "Playing · Esc stops";
export const QUIT_NOTE = "Nothing written. Edited cuts are kept next to the recordings.";
export const MAPPING_HINT = "↑↓ choose · ⏎ mark, then ⏎ on another to swap · Esc done";

export function sideLabel(name: string): string {
    return name ? `Side ${name}` : "Recording";
}

export function currentSide(view: ReviewView): ReviewSideDto | undefined {
    return view.sides[view.current];
}

export function headerLine(view: ReviewView): string {
    const side = currentSide(view);
    if (!side) return "";
    return [
        sideLabel(side.name),
        `${view.current + 1}/${view.sides.length}`,
        side.file_name,
        `${side.track_count} tracks`,
    ].join(" · ");
}

export function zoomText(view: ReviewView): string {
    return `zoom ${view.zoom} · ${view.true_peaks ? "sample peaks" : "loudness"}`;
}

/** The review's own status, which comes before the stored one; null when it has none. */
export function reviewStatus(view: ReviewView | null | undefined, playing: boolean): Status | null {
    if (!view) return null;
    if (view.mode === "confirm_quit") return { text: QUIT_QUESTION, kind: "confirm" };
    if (view.message) return { text: view.message, kind: "note" };
    if (playing) return { text: PLAYING, kind: "playing" };
    return null;
}

export interface RulerLayout {
    from: string;
    to: string;
    marker: string;
    /** Where the marker label stands: its left edge from the left, or its right edge from the right. */
    edge: "left" | "right";
    percent: number;
    hideFrom: boolean;
    hideTo: boolean;
}

/** The ruler: the visible range's ends and the selected marker's time placed at its position. */
export function rulerLayout(view: ReviewView, rate: number): RulerLayout {
    const span = Math.max(1, view.view_to - view.view_from);
    const p = Math.min(100, Math.max(0, ((view.selected_frame - view.view_from) / span) * 100));
    const t = formatTime(view.selected_frame / rate);
    const right = p > 50;
    return {
        from: formatTime(view.view_from / rate),
        to: formatTime(view.view_to / rate),
        marker: right ? `${t} ▲` : `▲ ${t}`,
        edge: right ? "right" : "left",
        percent: right ? 100 - p : p,
        hideFrom: p < 28,
        hideTo: p > 72,
    };
}

/** The two characters before a track row: the cursor sign and the row's mark. */
export function cursorCell(row: ReviewTrackDto): string {
    const mark = row.mark || " ";
    if (!row.selected) return ` ${mark}`;
    return row.at_end ? `${mark}<` : `>${mark}`;
}

/** Start, Length, Listed and Conf of a track row. */
export function trackNumbers(row: ReviewTrackDto, rate: number): [string, string, string, string] {
    const time = (frames: number | null) => (frames === null ? "–" : formatTime(frames / rate));
    return [
        time(row.start_frame),
        time(row.length_frames),
        row.listed_secs === null ? "" : formatDuration(row.listed_secs),
        row.confidence === null ? "" : `${row.confidence}%`,
    ];
}

function padCodePoints(text: string, width: number): string {
    const points = [...text];
    return points.length >= width ? text : text + " ".repeat(width - points.length);
}

function fileColumn(name: string): string {
    const points = [...name];
    if (points.length > 20) return points.slice(0, 19).join("") + "…";
    return padCodePoints(name, 20);
}

function sideLengths(side: ReviewSideDto): string {
    const recorded = (side.end - side.start) / Math.max(1, side.rate);
    const listed = side.expected_secs;
    if (listed === null) return `${formatDuration(recorded)} recorded`;
    const sign = recorded >= listed ? "+" : "-";
    const difference = formatDuration(Math.abs(recorded - listed));
    return `${formatDuration(recorded)} recorded, ${formatDuration(listed)} listed (${sign}${difference})`;
}

/** One line of the mapping view per side. */
export function mappingRows(view: ReviewView): string[] {
    const cursor = view.mapping?.cursor ?? -1;
    const marked = view.mapping?.marked ?? null;
    return view.sides.map((side, i) => {
        const signs = `${i === cursor ? ">" : " "}${i === marked ? "*" : " "}`;
        const label = padCodePoints(sideLabel(side.name), 8);
        return `${signs} ${label} ${fileColumn(side.file_name)} ${sideLengths(side)}`;
    });
}
