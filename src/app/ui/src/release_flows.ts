// The release screen's flows: the source form, finding, the candidate cursor, picking and going on.
import type { Page } from "./page.js";
import { progressCallback, startingProgress } from "./progress.js";
import type { CommandRecord, IdentifyResult, SourceDto } from "./records.js";
import { failureText } from "./transport.js";

export async function recordRecord(page: Page): Promise<void> {
    try {
        await page.closeReview();
        const files = await page.api.setFiles([]);
        page.merge({ files: files.files.length > 0 ? files : null, recordings: null });
    } catch (failure) {
        page.leaveClosedReview();
        page.setStatus(failureText(failure), "error");
        return;
    }
    page.merge({
        screen: "release",
        release: {
            stage: "source",
            source: { kind: "search", text: "" },
            candidates: null,
            cursor: 0,
            found: null,
            auto: null,
            forRecording: true,
        },
        record: null,
        status: null,
        attribution: "",
    });
}

export function editSource(page: Page, name: "kind" | "text", value: string): void {
    const source = page.state.release?.source ?? { kind: "search", text: "" };
    page.mergeInto("release", { source: { ...source, [name]: value } as SourceDto });
}

function identifiedStatus(reply: IdentifyResult): string {
    const parts: string[] = [];
    if (reply.from) parts.push(`Using ${reply.from}.`);
    if (reply.durations_note) parts.push(reply.durations_note);
    return parts.join(" ");
}

export function applyIdentifyResult(page: Page, reply: IdentifyResult): void {
    if (reply.release) {
        page.mergeInto("release", {
            stage: "found",
            found: reply.release,
            from: reply.from,
            candidates: null,
        });
        page.merge({ screen: "release", progress: null, attribution: reply.release.attribution });
        page.setStatus(identifiedStatus(reply));
        return;
    }
    page.mergeInto("release", {
        stage: "candidates",
        candidates: reply.candidates ?? [],
        cursor: reply.auto ?? 0,
        auto: reply.auto,
    });
    page.merge({ screen: "release", progress: null, attribution: reply.attribution });
    page.setStatus(reply.auto !== null ? "The best match is selected." : "");
}

async function identify(page: Page, what: string, call: () => Promise<IdentifyResult>) {
    page.merge({ screen: "loading", progress: startingProgress(what), status: null });
    try {
        applyIdentifyResult(page, await page.runLong(call));
    } catch (failure) {
        page.merge({ screen: "release", progress: null });
        page.setStatus(failureText(failure), "error");
    }
}

export async function findRelease(page: Page): Promise<void> {
    const source = page.state.release?.source ?? { kind: "search", text: "" };
    await identify(page, "Finding the release", () =>
        page.api.findRelease(source, progressCallback(page)),
    );
}

/** Moves the cursor to a row, or by rows, without wrapping. */
export function moveCursor(page: Page, command: CommandRecord): void {
    const release = page.state.release;
    const count = release?.candidates?.length ?? 0;
    if (count === 0) return;
    let target = release?.cursor ?? 0;
    if (command.to !== undefined) target = command.to >= 0 ? command.to : count + command.to;
    else if (command.delta !== undefined) target += command.delta;
    page.mergeInto("release", { cursor: Math.min(count - 1, Math.max(0, target)) });
}

export async function pickCandidate(page: Page): Promise<void> {
    const release = page.state.release;
    const candidate = release?.candidates?.[release.cursor ?? 0];
    if (!candidate) return;
    await identify(page, `Fetching Discogs ${candidate.id}`, () =>
        page.api.pickCandidate(candidate.id, progressCallback(page)),
    );
}

export async function clickCandidate(page: Page, index: number): Promise<void> {
    page.mergeInto("release", { cursor: index });
    await pickCandidate(page);
}

export function useRelease(page: Page): void {
    page.dispatch({ kind: page.state.release?.forRecording ? "record_ready" : "analyze" });
}

export function installReleaseFlows(page: Page): void {
    page.actions.set("record", () => recordRecord(page));
    page.actions.set("find_release", () => findRelease(page));
    page.actions.set("cursor", (command) => moveCursor(page, command));
    page.actions.set("pick_candidate", () => pickCandidate(page));
    page.actions.set("use_release", () => useRelease(page));
    page.handlers.recordRecord = () => page.dispatch({ kind: "record" });
    page.handlers.editSource = (name: "kind" | "text", value: string) =>
        editSource(page, name, value);
    page.handlers.findRelease = (event?: { preventDefault(): void }) => {
        event?.preventDefault();
        page.dispatch({ kind: "find_release" });
    };
    page.handlers.clickCandidate = (index: number) => void clickCandidate(page, index);
}
