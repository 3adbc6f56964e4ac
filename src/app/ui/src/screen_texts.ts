// The texts the files and release screens build from the program's records.
import { formatDuration } from "./formats.js";
import type { PageState } from "./page_state.js";
import type { CandidateDto, MatchDto, RecordingInfo, SideDto, SourceDto } from "./records.js";

export const SOURCE_KINDS: ReadonlyArray<{ kind: SourceDto["kind"]; label: string }> = [
    { kind: "release", label: "Release ID or URL" },
    { kind: "search", label: "Search (Artist - Title, or any words)" },
    { kind: "barcode", label: "Barcode" },
    { kind: "catno", label: "Catalog number" },
    { kind: "guess", label: "Guess from the file and folder names" },
];

const plural = (count: number, word: string) => `${word}${count === 1 ? "" : "s"}`;

export function savedCutsLine(fileCount: number, release: number): string {
    const which = fileCount === 1 ? "this file" : "these files";
    return `Earlier cuts are saved for ${which} (Discogs release ${release}); you'll pick up where you left off.`;
}

export function recordingLine(r: RecordingInfo): string {
    const khz = (r.sample_rate / 1000).toFixed(1);
    const layout = r.channels === 1 ? "mono" : "stereo";
    return `${r.name}: ${r.container} ${r.bits}-bit / ${khz} kHz ${layout}, ${formatDuration(r.secs)}`;
}

export function matchText(match: MatchDto | null | undefined): string {
    switch (match?.kind) {
        case "scored":
            return `±${(match.secs_per_side ?? 0).toFixed(1)} s/side`;
        case "no_durations":
            return "no durations";
        case "side_count":
            return `${match.sides} ${plural(match.sides, "side")} for ${match.files} ${plural(match.files, "file")}`;
        case "not_compared":
            return "not compared";
        default:
            return "";
    }
}

export function candidateDescription(c: CandidateDto): string {
    const parts = [c.title.replace(" - ", " – ")];
    if (c.year) parts.push(String(c.year));
    for (const field of [c.country, c.label, c.format]) if (field) parts.push(field);
    return parts.join(" · ");
}

/** One line per candidate, the match texts padded to the longest. */
export function candidateLines(candidates: readonly CandidateDto[], cursor: number): string[] {
    const matches = candidates.map((c) => matchText(c.match));
    const width = Math.max(0, ...matches.map((m) => m.length));
    return candidates.map((c, i) => {
        const mark = i === cursor ? ">" : " ";
        return `${mark} ${matches[i]!.padEnd(width)}  ${candidateDescription(c)}`;
    });
}

export function candidatesTitle(count: number): string {
    return `${count} releases match · best match first`;
}

export function sideLine(side: SideDto): string {
    const length = side.expected_secs !== null ? `, ${formatDuration(side.expected_secs)}` : "";
    return `Side ${side.name}: ${side.tracks} ${plural(side.tracks, "track")}${length}`;
}

export function formatsLine(formats: readonly string[], hasCover: boolean): string {
    return formats.join(" · ") + (hasCover ? "" : " · no cover image on Discogs");
}

export function wayOn(state: Readonly<PageState>): string {
    if (state.release?.forRecording) return "⏎ gets ready to record it · Esc searches again";
    const count = state.files?.files.length ?? 0;
    return `⏎ analyzes the ${count} ${plural(count, "recording")} against it · Esc searches again`;
}
