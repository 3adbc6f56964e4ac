// The write screen's flows: opening it with the settings' presets, the user's choices, writing
// the tracks with their progress, and starting over with other recordings.
import type { Page } from "./page.js";
import type { WriteRecord } from "./page_state.js";
import { progressCallback, startingProgress } from "./progress.js";
import type { WriteOptions } from "./records.js";
import { failureText } from "./transport.js";

export const INITIAL_WRITE_OPTIONS: WriteOptions = {
    flac: true,
    normalize: false,
    true_peak: false,
    to_24_bit: false,
    out_dir: "",
    overwrite: false,
};

export const LOUDNESS_OPTIONS = ["normalize", "true_peak", "to_24_bit"] as const;

export type WriteOptionName = keyof WriteOptions;

function writeRecord(page: Page): Partial<WriteRecord> {
    return page.state.write ?? {};
}

/** Opens the write screen for the accepted review; the settings fill what the user hasn't chosen. */
export async function showWrite(page: Page): Promise<void> {
    const current = writeRecord(page);
    page.merge({
        screen: "write",
        write: {
            options: current.options ?? INITIAL_WRITE_OPTIONS,
            defaults: null,
            summary: null,
            formatChosen: current.formatChosen ?? false,
            loudnessChosen: current.loudnessChosen ?? false,
        },
        status: null,
    });
    let defaults;
    try {
        defaults = await page.api.writeDefaults();
    } catch (failure) {
        page.setStatus(failureText(failure), "error");
        return;
    }
    // A choice made while the reply was on its way is kept.
    const now = writeRecord(page);
    const options: WriteOptions = { ...(now.options ?? INITIAL_WRITE_OPTIONS) };
    if (!now.formatChosen) options.flac = defaults.flac ?? true;
    if (!now.loudnessChosen) {
        for (const name of LOUDNESS_OPTIONS) options[name] = defaults[name] ?? false;
    }
    page.mergeInto("write", { defaults, options });
}

export function chooseFormat(page: Page, flac: boolean): void {
    const options = writeRecord(page).options ?? INITIAL_WRITE_OPTIONS;
    page.mergeInto("write", { options: { ...options, flac }, formatChosen: true });
}

/** Stores a check box's tick or the folder field's text under the field's name. */
export function editWriteOption(page: Page, name: string, value: boolean | string): void {
    const record = writeRecord(page);
    const options = { ...(record.options ?? INITIAL_WRITE_OPTIONS), [name]: value };
    const loudness = (LOUDNESS_OPTIONS as readonly string[]).includes(name);
    page.mergeInto("write", {
        options,
        loudnessChosen: (record.loudnessChosen ?? false) || loudness,
    });
}

export async function writeTracks(page: Page): Promise<void> {
    const options = writeRecord(page).options ?? INITIAL_WRITE_OPTIONS;
    page.merge({
        screen: "loading",
        progress: startingProgress("Writing the tracks"),
        status: null,
    });
    let summary;
    try {
        summary = await page.runLong(() => page.api.writeTracks(options, progressCallback(page)));
    } catch (failure) {
        page.merge({ screen: "write", progress: null });
        page.setStatus(failureText(failure), "error");
        return;
    }
    // The program closed the review once it was written.
    page.merge({ screen: "write", progress: null, review: null, attribution: summary.attribution });
    page.mergeInto("write", { summary });
    const count = summary.need_review.length;
    if (count > 0) page.setStatus(`${count} track(s) need review (marked !).`);
}

/** Back to the files screen; the folder and the overwrite switch stay for the next album. */
export function startOver(page: Page): void {
    page.merge({
        screen: "files",
        files: null,
        recordings: null,
        release: null,
        review: null,
        write: { ...writeRecord(page), summary: null, formatChosen: false, loudnessChosen: false },
        attribution: "",
        status: null,
    });
}

export function installWriteFlows(page: Page): void {
    page.actions.set("write_tracks", () => writeTracks(page));
    page.actions.set("start_over", () => startOver(page));
    page.handlers.writeTracks = (event?: { preventDefault(): void }) => {
        event?.preventDefault();
        page.dispatch({ kind: "write_tracks" });
    };
    page.handlers.chooseFormat = (flac: boolean) => chooseFormat(page, flac);
    page.handlers.editWriteOption = (name: string, value: boolean | string) =>
        editWriteOption(page, name, value);
}
