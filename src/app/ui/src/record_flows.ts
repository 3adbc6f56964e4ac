// The record screen's flows: opening the input, the status poll, starting, the countdown and the
// discard question, and stopping into the review.
import { SCREEN_KEYS } from "./keys.js";
import type { Page } from "./page.js";
import type { PageState, RecordRecord, StatusKind } from "./page_state.js";
import { progressCallback, startingProgress } from "./progress.js";
import { stopStatus } from "./record_texts.js";
import type { FilesState, RecordReady, RecordStatus } from "./records.js";
import { failureText } from "./transport.js";

/** How long the poll rests between two statuses. */
export const POLL_PAUSE_MS = 100;
/** How long the counters' alert shows after a counter grew. */
export const ALERT_MS = 5000;
/** While recording, a stored status older than this gives way to the recording's own. */
export const STATUS_LIFE_MS = 4000;

export const RECORD_KEYS = {
    opening: [{ key: "Escape", command: { kind: "record_leave" } }],
    failed: [
        { key: "Enter", command: { kind: "record_ready" } },
        { key: "Escape", command: { kind: "record_leave" } },
    ],
    ready: [
        { key: "Enter", command: { kind: "record_start" } },
        { key: "Escape", command: { kind: "record_leave" } },
    ],
    recording: [
        { key: "Enter", command: { kind: "record_stop" } },
        { key: "Escape", command: { kind: "record_escape" } },
    ],
    countdown: [
        { key: "Enter", command: { kind: "record_stop" } },
        { key: "Escape", command: { kind: "record_escape" } },
    ],
    // Every other key without Ctrl answers no (the key matching's fallback).
    confirm_discard: [{ key: "y", command: { kind: "record_discard" } }],
};

export type Pause = (ms: number) => Promise<void>;

const realPause: Pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function grew(now: number | undefined, before: number | undefined): boolean {
    return (now ?? 0) > (before ?? 0);
}

export class RecordFlows {
    readonly #page: Page;
    readonly #pause: Pause;
    /** Raised by each getReady; only the latest call's reply counts. */
    openCounter = 0;
    #polling = false;

    constructor(page: Page, pause: Pause = realPause) {
        this.#page = page;
        this.#pause = pause;
    }

    get #record(): Readonly<Partial<RecordRecord>> | null {
        return this.#page.state.record;
    }

    #set(patch: Partial<RecordRecord>): void {
        this.#page.mergeInto("record", patch);
    }

    async getReady(): Promise<void> {
        const page = this.#page;
        const mine = ++this.openCounter;
        page.merge({
            screen: "record",
            record: { stage: "opening", ready: null, status: null, error: null },
            status: null,
        });
        let ready: RecordReady;
        try {
            ready = await page.api.recordReady();
        } catch (failure) {
            if (mine === this.openCounter && this.#record?.stage === "opening") {
                this.#set({ stage: "failed", error: failureText(failure) });
            }
            return;
        }
        if (mine !== this.openCounter) return;
        if (this.#record?.stage !== "opening") {
            // The user left while the input opened.
            await page.api.recordClose();
            return;
        }
        this.#set({ stage: "ready", ready });
    }

    async startRecording(): Promise<void> {
        if (this.#record?.stage !== "ready") return;
        this.#set({ stage: "starting" });
        try {
            await this.#page.api.recordStart();
        } catch (failure) {
            if (this.#record) this.#set({ stage: "failed", error: failureText(failure) });
            return;
        }
        if (!this.#record) return;
        this.#set({
            stage: "recording",
            status: null,
            alertUntil: 0,
            clips: 0,
            overruns: 0,
            dropouts: 0,
        });
        this.#page.setStatus("");
    }

    /** Starts the status poll after a render when the screen needs one and none runs. */
    pollIfNeeded(state: Readonly<PageState>): void {
        if (this.#polling || state.screen !== "record" || !state.record?.ready) return;
        this.#polling = true;
        void this.#poll();
    }

    async #poll(): Promise<void> {
        const page = this.#page;
        try {
            while (page.state.screen === "record" && page.state.record?.ready) {
                try {
                    await this.tick(await page.api.recordStatus());
                } catch {
                    // A status that fails (the input was just released) is skipped.
                }
                await this.#pause(POLL_PAUSE_MS);
            }
        } finally {
            this.#polling = false;
        }
    }

    /** Takes one status: the counters, the alert, and the automatic stops. */
    async tick(status: RecordStatus): Promise<void> {
        const page = this.#page;
        const record = this.#record;
        if (!record) return;
        const now = page.now();
        const counted =
            grew(status.clipped_samples, record.clips) ||
            grew(status.overrun_secs, record.overruns) ||
            grew(status.dropouts, record.dropouts);
        this.#set({
            status,
            clips: status.clipped_samples,
            overruns: status.overrun_secs,
            dropouts: status.dropouts,
            alertUntil: counted ? now + ALERT_MS : (record.alertUntil ?? 0),
        });
        if (record.stage !== "recording") return;
        if (page.state.status && now - (page.state.statusAt ?? 0) > STATUS_LIFE_MS) {
            page.setStatus("");
        }
        if (status.must_stop) await this.stopRecording(status.must_stop, "error");
        else if (status.countdown === 0) {
            await this.stopRecording("Stopped after the last side.", "note");
        }
    }

    /** Esc while recording: keeps recording through a countdown, else asks to discard. */
    async escape(): Promise<void> {
        const record = this.#record;
        if (record?.stage !== "recording") return;
        const countdown = record.status?.countdown;
        if (countdown === null || countdown === undefined) {
            this.#set({ stage: "confirm_discard" });
            await this.#page.api.recordHold(true).catch(() => {});
            return;
        }
        try {
            await this.#page.api.recordKeep();
        } catch {
            return;
        }
        const latest = this.#record?.status;
        if (latest) this.#set({ status: { ...latest, countdown: null } });
        this.#page.setStatus("Still recording; stop it with ⏎.");
    }

    /** Any answer but "y" to the discard question. */
    async keep(): Promise<void> {
        if (this.#record?.stage !== "confirm_discard") return;
        this.#set({ stage: "recording" });
        await this.#page.api.recordHold(false).catch(() => {});
    }

    async stopRecording(message?: string, kind: StatusKind = "note"): Promise<void> {
        const page = this.#page;
        if (this.#record?.stage !== "recording") return;
        this.#set({ stage: "stopping" });
        const fail = (failure: unknown) => {
            page.merge({ screen: "files", record: null, progress: null });
            page.setStatus(failureText(failure), "error");
        };
        let files: FilesState;
        try {
            files = await page.api.recordStop();
        } catch (failure) {
            return fail(failure);
        }
        if (page.state.release) page.mergeInto("release", { forRecording: false });
        page.merge({
            files,
            recordings: null,
            record: null,
            screen: "loading",
            progress: startingProgress("Reading the recording"),
        });
        try {
            const recordings = await page.runLong(() =>
                page.api.loadRecordings(progressCallback(page)),
            );
            page.merge({ recordings, progress: null });
        } catch (failure) {
            return fail(failure);
        }
        await page.actions.get("analyze")?.({ kind: "analyze" });
        if (message && page.state.screen === "review") {
            const { text, kind: shown } = stopStatus(message, kind, page.state.status);
            page.setStatus(text, shown);
        }
    }

    async discardRecording(): Promise<void> {
        const page = this.#page;
        if (this.#record?.stage !== "confirm_discard") return;
        try {
            await page.api.recordDiscard();
            page.merge({ screen: "release", record: null });
            page.setStatus("Recording discarded.");
        } catch (failure) {
            page.merge({ screen: "release", record: null });
            page.setStatus(failureText(failure), "error");
        }
    }

    async leaveRecord(): Promise<void> {
        const page = this.#page;
        // Left first, so that an input opening meanwhile is closed by its own reply.
        page.merge({ screen: "release", record: null, status: null });
        await page.api.recordClose();
    }
}

export function installRecordFlows(page: Page, pause?: Pause): RecordFlows {
    const flows = new RecordFlows(page, pause);
    SCREEN_KEYS.record = RECORD_KEYS;
    page.actions.set("record_ready", () => flows.getReady());
    page.actions.set("record_start", () => flows.startRecording());
    page.actions.set("record_stop", () => flows.stopRecording());
    page.actions.set("record_escape", () => flows.escape());
    page.actions.set("record_discard", () => flows.discardRecording());
    page.actions.set("record_keep", () => flows.keep());
    page.actions.set("record_leave", () => flows.leaveRecord());
    page.handlers.recordTick = (status: RecordStatus) => flows.tick(status);
    return flows;
}
