// The loading screen's record: what each long command's progress messages make of it.
import type { Page } from "./page.js";
import type { ProgressRecord } from "./page_state.js";
import { progressBar } from "./formats.js";
import type { Progress } from "./records.js";

/** The record after one message; the steps are copied, so an earlier record stays as it was. */
export function progressAfter(
    current: Partial<ProgressRecord> | null,
    message: Progress,
): ProgressRecord {
    const what = current?.what ?? "";
    const steps = { ...(current?.steps ?? {}) };
    let text = current?.text ?? "";
    switch (message.step) {
        case "reading":
            steps[message.file] = { name: message.name, fraction: message.fraction ?? 0 };
            break;
        case "searching":
            text = `Searching Discogs for ${message.what}…`;
            break;
        case "fetching":
            text = `Fetching candidate ${message.n} of ${message.of}…`;
            break;
        case "filling_durations":
            text = "Asking MusicBrainz for track lengths…";
            break;
        case "measuring":
            text = "Measuring the album peak…";
            break;
        case "writing":
            text = `Writing track ${message.track} of ${message.of}: ${message.name}`;
            break;
        case "waiting":
            text =
                message.reason === "rate_limit"
                    ? `Discogs asks us to slow down; trying again in ${message.secs} s…`
                    : `Discogs didn't answer; trying again in ${message.secs} s…`;
            break;
    }
    return { what, steps, text };
}

/** The progress callback every long command gets. */
export function progressCallback(page: Page): (message: Progress) => void {
    return (message) => page.merge({ progress: progressAfter(page.state.progress, message) });
}

/** The loading screen's record as a long command starts. */
export function startingProgress(what: string): ProgressRecord {
    return { what, steps: {}, text: "" };
}

/** One line per recording being read, in file order. */
export function progressLines(progress: Partial<ProgressRecord> | null): string[] {
    const steps = progress?.steps ?? {};
    return Object.keys(steps)
        .map(Number)
        .sort((a, b) => a - b)
        .map((file) => {
            const step = steps[file]!;
            return `${progressBar(step.fraction)} ${step.name}`;
        });
}
