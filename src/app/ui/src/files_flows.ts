// The files screen's flows: choosing recordings by the dialog or a drop, clearing them, and
// reading them on the way to the release screen.
import type { Page } from "./page.js";
import type { ReleaseRecord } from "./page_state.js";
import { progressCallback, startingProgress } from "./progress.js";
import type { FilesState } from "./records.js";
import { failureText } from "./transport.js";

export function hasFiles(files: FilesState | null | undefined): files is FilesState {
    return (files?.files.length ?? 0) > 0;
}

/** The release screen's record at its first stage, preset from what the program guessed. */
export function releaseForFiles(files: FilesState | null): Partial<ReleaseRecord> {
    let source: ReleaseRecord["source"] = { kind: "search", text: "" };
    if (files?.saved_release !== null && files?.saved_release !== undefined) {
        source = { kind: "release", text: String(files.saved_release) };
    } else if (files && files.guesses.length > 0) {
        source = { kind: "search", text: files.guesses[0]!.text };
    }
    return { stage: "source", source, candidates: null, cursor: 0, found: null, auto: null };
}

export async function useFiles(page: Page, paths: string[]): Promise<void> {
    if (page.refuseWhileBusy()) return;
    try {
        await page.closeReview();
        const files = await page.api.setFiles(paths);
        page.merge({
            files,
            recordings: null,
            release: null,
            record: null,
            screen: "files",
            status: null,
            attribution: "",
        });
    } catch (failure) {
        page.leaveClosedReview();
        page.setStatus(failureText(failure), "error");
    }
}

export async function openFiles(page: Page): Promise<void> {
    if (page.refuseWhileBusy()) return;
    let paths: string[] | null;
    try {
        paths = await page.api.pickFiles();
    } catch (failure) {
        page.setStatus(failureText(failure), "error");
        return;
    }
    if (paths === null) return;
    await useFiles(page, paths);
}

export function clearFiles(page: Page): void {
    page.merge({ files: null, recordings: null, release: null, status: null });
}

export async function continueToRelease(page: Page): Promise<void> {
    if (!hasFiles(page.state.files)) {
        page.setStatus("Open some recordings first (Ctrl+O).", "error");
        return;
    }
    page.merge({
        screen: "loading",
        progress: startingProgress("Reading the recordings"),
        status: null,
    });
    try {
        const recordings = await page.runLong(() =>
            page.api.loadRecordings(progressCallback(page)),
        );
        page.merge({
            recordings,
            release: releaseForFiles(page.state.files),
            screen: "release",
            progress: null,
        });
    } catch (failure) {
        page.merge({ screen: "files", progress: null });
        page.setStatus(failureText(failure), "error");
    }
}

export function installFilesFlows(page: Page): void {
    page.actions.set("open_files", () => openFiles(page));
    page.actions.set("clear_files", () => clearFiles(page));
    page.actions.set("continue", () => continueToRelease(page));
    page.handlers.useFiles = (paths: string[]) => void useFiles(page, paths);
    page.handlers.openFiles = () => page.dispatch({ kind: "open_files" });
    page.handlers.clearFiles = () => page.dispatch({ kind: "clear_files" });
    page.handlers.continueToRelease = () => page.dispatch({ kind: "continue" });
    page.handlers.showSettings = () => page.dispatch({ kind: "settings" });
}
