// The page's frame: the operations every flow changes the state through, the frame's own actions
// (text size, cancel, back), key dispatch and start-up. Nothing here touches the document, so it
// runs under test with a fake transport, storage and clock.
import type { CommandApi } from "./api.js";
import { handleKeyPress, REVIEW_ACTIONS, type KeyOutcome, type KeyPress } from "./keys.js";
import { modeOf } from "./mode.js";
import type { PageState, Screen, StatusKind } from "./page_state.js";
import type { CommandRecord } from "./records.js";
import type { Store } from "./store.js";
import {
    storedTextSize,
    textSizeAfter,
    textSizeStatus,
    textSizeText,
    TEXT_SIZE_KEY,
} from "./text_size.js";
import { failureText } from "./transport.js";

/** The one stored value; reads and writes may throw when storage is unavailable. */
export interface TextStorage {
    getItem(key: string): string | null;
    setItem(key: string, value: string): void;
}

export interface PageDeps {
    store: Store<PageState>;
    api: () => CommandApi;
    storage: TextStorage;
    now: () => number;
}

export type Flow = (command: CommandRecord) => Promise<void> | void;

/** The event handlers the screens' elements call; each screen adds its own. */
export interface Handlers {
    openLink(url: string, event?: { preventDefault(): void }): void;
    dragOver(over: boolean): void;
    useFiles?: (paths: string[]) => void;
    [name: string]: ((...args: never[]) => unknown) | undefined;
}

export class Page {
    readonly store: Store<PageState>;
    readonly #deps: PageDeps;
    /** The screen that going back from Settings returns to. */
    returnScreen: Screen = "files";
    /** The page's flows by command kind. */
    readonly actions = new Map<string, Flow>();
    /** Where review actions go while the review shows. */
    applyReview: Flow | null = null;
    readonly handlers: Handlers;
    #longCommands = 0;

    constructor(deps: PageDeps) {
        this.#deps = deps;
        this.store = deps.store;
        this.actions.set("text_size", (command) => this.textSize(command.step ?? 0));
        this.actions.set("cancel", () => this.cancel());
        this.actions.set("back", () => this.back());
        this.handlers = {
            openLink: (url, event) => this.openLink(url, event),
            dragOver: (over) => this.dragOver(over),
            closeReview: () => this.closeReview(),
        };
    }

    get state(): Readonly<PageState> {
        return this.store.state;
    }

    get api(): CommandApi {
        return this.#deps.api();
    }

    /** The page clock: milliseconds since the epoch, the clock of `statusAt`. */
    now(): number {
        return this.#deps.now();
    }

    merge(patch: Partial<PageState>): void {
        this.store.merge(patch);
    }

    mergeInto<K extends keyof PageState>(key: K, patch: Partial<NonNullable<PageState[K]>>): void {
        this.store.mergeInto(key, patch);
    }

    setStatus(text: string, kind: StatusKind = "note"): void {
        this.merge({ status: text ? { text, kind } : null, statusAt: this.#deps.now() });
    }

    showScreen(screen: Screen): void {
        if (screen === "settings" && this.state.screen !== "settings") {
            this.returnScreen = this.state.screen;
        }
        this.merge({ screen, status: null });
    }

    recordingUnderWay(): boolean {
        const stage = this.state.record?.stage;
        return stage === "recording" || stage === "confirm_discard" || stage === "stopping";
    }

    /** Sets the refusal and answers true while a recording or a long job runs. */
    refuseWhileBusy(): boolean {
        if (this.recordingUnderWay()) {
            this.setStatus("Stop the recording first (⏎).", "error");
            return true;
        }
        if (this.state.screen === "loading") {
            this.setStatus("Wait for this to finish, or press Esc.", "error");
            return true;
        }
        // Settings can be opened while a long command runs, and the command still owns the files;
        // Esc there goes back to the command's screen, where a second Esc cancels it.
        if (this.#longCommands > 0) {
            this.setStatus("Wait for this to finish, or press Esc twice to cancel it.", "error");
            return true;
        }
        return false;
    }

    /** Awaits a long command's reply; files can't be chosen until it has come. */
    async runLong<T>(call: () => Promise<T>): Promise<T> {
        this.#longCommands++;
        try {
            return await call();
        } finally {
            this.#longCommands--;
        }
    }

    async closeReview(): Promise<void> {
        if (!this.state.review) return;
        await this.api.reviewClose();
        this.merge({ review: null });
    }

    /**
     * Leaves the review screen once its review was closed for a flow that then failed, rather than
     * showing a review that will never arrive.
     */
    leaveClosedReview(): void {
        if (this.state.screen === "review" && !this.state.review) {
            this.merge({ screen: this.state.release ? "release" : "files" });
        }
    }

    back(): void {
        const { screen } = this.state;
        if (screen === "settings") {
            this.showScreen(this.returnScreen);
            // Opening Settings closed the recording input, so the record screen opens it again.
            if (this.returnScreen === "record" && !this.recordingUnderWay()) {
                this.dispatch({ kind: "record_ready" });
            }
        } else if (screen === "write" && this.state.review) {
            this.merge({ screen: "review", status: null });
        } else if (screen === "release" && this.state.release?.stage !== "source") {
            this.mergeInto("release", { stage: "source", candidates: null, found: null });
            this.merge({ status: null, attribution: "" });
        } else if (screen === "release") {
            this.merge({ screen: "files", status: null });
        }
    }

    cancel(): void {
        // Not awaited: the job's own answer may come first and must not be overwritten.
        this.api.cancel().catch(() => {});
        this.setStatus("Cancelling…");
    }

    /** Zooms the page; answers whether the shell did it. */
    async applyTextSize(factor: number): Promise<boolean> {
        this.merge({ zoom: factor });
        try {
            await this.api.setZoom(factor);
            return true;
        } catch (failure) {
            this.setStatus(`Couldn't change the text size: ${failureText(failure)}`, "error");
            return false;
        }
    }

    async textSize(step: number): Promise<void> {
        const factor = textSizeAfter(this.state.zoom, step);
        // A failed zoom keeps its error in view and is not stored.
        if (!(await this.applyTextSize(factor))) return;
        try {
            this.#deps.storage.setItem(TEXT_SIZE_KEY, textSizeText(factor));
        } catch {
            // The size still holds for this run.
        }
        this.setStatus(textSizeStatus(factor));
    }

    /** Runs a command's flow without waiting for it. */
    dispatch(command: CommandRecord): void {
        const flow =
            REVIEW_ACTIONS.has(command.kind) && this.state.screen === "review"
                ? this.applyReview
                : this.actions.get(command.kind);
        if (!flow) return;
        Promise.resolve()
            .then(() => flow(command))
            .catch((failure) => console.error(failure));
    }

    onKey(press: KeyPress): KeyOutcome {
        const outcome = handleKeyPress(press, this.state.screen, modeOf(this.state));
        if (outcome.command) this.dispatch(outcome.command);
        return outcome;
    }

    openLink(url: string, event?: { preventDefault(): void }): void {
        event?.preventDefault();
        this.api.openUrl(url).catch((failure) => {
            this.setStatus(`Couldn't open ${url}: ${failureText(failure)}`, "error");
        });
    }

    dragOver(over: boolean): void {
        // The stream of "over" events must not draw each time.
        if (over !== this.state.dragOver) this.merge({ dragOver: over });
    }

    #storedTextSize(): number {
        try {
            return storedTextSize(this.#deps.storage.getItem(TEXT_SIZE_KEY));
        } catch {
            return 1;
        }
    }

    /** Everything start-up does after the first drawing and the key listener. */
    async start(): Promise<void> {
        void this.applyTextSize(this.#storedTextSize());
        const settings = this.api.getSettings().catch(() => null);
        let info;
        try {
            info = await this.api.appInfo();
        } catch (failure) {
            this.setStatus(`Sondrel couldn't start: ${failureText(failure)}`, "error");
            return;
        }
        const reply = await settings;
        this.merge({ info, tokenSet: reply ? reply.token_set : null });
        try {
            await this.api.watchDrop(
                (paths) => this.handlers.useFiles?.(paths),
                (over) => this.handlers.dragOver(over),
            );
        } catch (failure) {
            this.setStatus(`Sondrel couldn't start: ${failureText(failure)}`, "error");
        }
    }
}
