// The review screen's flows: the analysis that opens it, the actions the keys and the wheel send,
// what a reply's outcome leads to, and the playhead loop while a range plays.
import { SCREEN_KEYS } from "./keys.js";
import type { Page } from "./page.js";
import { startingProgress } from "./progress.js";
import type { CommandRecord, Playhead, ReviewView } from "./records.js";
import { REVIEW_KEYS, WRITE_KEYS } from "./review_keys.js";
import { QUIT_NOTE } from "./review_texts.js";
import { failureText } from "./transport.js";
import { WheelScroller, wheelFraction, type WheelMove } from "./wheel.js";
import { showWrite } from "./write_flows.js";

export interface ReviewFlowDeps {
    /** Draws the playhead on the waveform's overlay, or clears it for null. */
    playhead(position: Playhead | null): void;
    /** Resolves at the next animation frame. */
    nextFrame(): Promise<void>;
    /** A view the review answered that stays on screen, handed over before the page draws it. */
    viewChanged?(view: ReviewView): void;
}

/** A wheel event as the waveform box receives it. */
export interface WaveWheelEvent extends WheelMove {
    ctrlKey: boolean;
    currentTarget: { clientWidth: number } | null;
    preventDefault(): void;
}

export async function analyze(page: Page): Promise<void> {
    page.merge({
        screen: "loading",
        progress: startingProgress("Analyzing the recordings"),
        status: null,
    });
    let reply;
    try {
        reply = await page.runLong(() => page.api.analyze(false));
    } catch (failure) {
        page.merge({ screen: page.state.release ? "release" : "files", progress: null });
        page.setStatus(failureText(failure), "error");
        return;
    }
    page.merge({
        screen: "review",
        progress: null,
        review: {
            view: reply.review,
            playing: false,
            notes: reply.notes,
            warnings: reply.warnings,
        },
        attribution: reply.review.attribution,
    });
    if (reply.warnings.length > 0) page.setStatus(reply.warnings.join(" "), "error");
}

/**
 * Sends one action to the review and follows its reply; `viewChanged` hears of a view that stays
 * on the review screen as soon as it arrives.
 */
export async function reviewAction(
    page: Page,
    action: CommandRecord,
    viewChanged?: (view: ReviewView) => void,
): Promise<void> {
    let view;
    try {
        view = await page.api.reviewApply(action);
    } catch (failure) {
        page.setStatus(failureText(failure), "error");
        return;
    }
    // A reply that comes after the review was closed has nothing left to show.
    const review = page.state.review;
    if (!review) return;
    const wasPlaying = review.playing ?? false;
    const playing =
        (action.kind === "play" && !view.message) || (action.kind !== "stop" && wasPlaying);
    page.mergeInto("review", { view, playing });
    if (view.outcome === "continue" && page.state.screen === "review") viewChanged?.(view);
    if (view.outcome === "write") {
        await showWrite(page);
    } else if (view.outcome === "quit") {
        page.merge({ screen: "files", review: null, attribution: "" });
        page.setStatus(QUIT_NOTE);
    }
}

export function stoppedPlaying(page: Page): void {
    if (page.state.review?.playing) page.mergeInto("review", { playing: false });
}

export class ReviewFlows {
    readonly #page: Page;
    readonly #deps: ReviewFlowDeps;
    readonly #wheel: WheelScroller;
    #playheadRunning = false;

    constructor(page: Page, deps: ReviewFlowDeps) {
        this.#page = page;
        this.#deps = deps;
        this.#wheel = new WheelScroller((by) =>
            reviewAction(page, { kind: "scroll", by }, deps.viewChanged),
        );
    }

    get playheadRunning(): boolean {
        return this.#playheadRunning;
    }

    /** The waveform's wheel: scrolls by the movement, one action at a time. */
    scrollWave(event: WaveWheelEvent): void {
        const state = this.#page.state;
        if (event.ctrlKey || state.screen !== "review" || state.review?.view?.mode !== "normal") {
            return;
        }
        const fraction = wheelFraction(event, event.currentTarget?.clientWidth ?? 1);
        if (fraction === null) return;
        event.preventDefault();
        void this.#wheel.add(fraction);
    }

    #playingInView(): boolean {
        const state = this.#page.state;
        return state.screen === "review" && (state.review?.playing ?? false);
    }

    /** Asks for the playhead once per frame while the review plays; ends at the first null. */
    async playheadLoop(): Promise<void> {
        if (this.#playheadRunning) return;
        this.#playheadRunning = true;
        try {
            while (this.#playingInView()) {
                let position: Playhead | null;
                try {
                    position = await this.#page.api.reviewPlayhead();
                } catch {
                    position = null;
                }
                this.#deps.playhead(position);
                if (position === null) {
                    stoppedPlaying(this.#page);
                    break;
                }
                await this.#deps.nextFrame();
            }
        } finally {
            this.#deps.playhead(null);
            this.#playheadRunning = false;
        }
    }
}

export function installReviewFlows(page: Page, deps: ReviewFlowDeps): ReviewFlows {
    SCREEN_KEYS["review"] = [...REVIEW_KEYS];
    SCREEN_KEYS["write"] = WRITE_KEYS;
    const flows = new ReviewFlows(page, deps);
    page.actions.set("analyze", () => analyze(page));
    page.applyReview = (command) => reviewAction(page, command, deps.viewChanged);
    page.handlers.reviewAction = (action: CommandRecord) =>
        void reviewAction(page, action, deps.viewChanged);
    page.handlers.analyze = () => page.dispatch({ kind: "analyze" });
    page.handlers.scrollWave = (event: WaveWheelEvent) => flows.scrollWave(event);
    page.handlers.stoppedPlaying = () => stoppedPlaying(page);
    return flows;
}
