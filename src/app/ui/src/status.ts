// Which status the status line shows: the screens' own statuses and the stored one, in order.
import type { PageState, Status } from "./page_state.js";

export type StatusSource = (state: Readonly<PageState>) => Status | null;

/** The review and record screens register what they derive from their own state. */
export const derivedStatus: { review: StatusSource | null; record: StatusSource | null } = {
    review: null,
    record: null,
};

export function statusOf(state: Readonly<PageState>): Status | null {
    if (state.screen === "review") {
        const own = derivedStatus.review?.(state);
        if (own) return own;
    }
    const recordOwn = state.screen === "record" ? (derivedStatus.record?.(state) ?? null) : null;
    if (recordOwn?.kind === "confirm") return recordOwn;
    return state.status ?? recordOwn;
}
