// The mode of the screen in view, which picks its key rows and its hint line.
import type { PageState } from "./page_state.js";

export function modeOf(state: Readonly<PageState>): string | null {
    switch (state.screen) {
        case "review":
            return state.review?.view?.mode ?? "normal";
        case "release":
            return state.release?.stage ?? null;
        case "record": {
            const stage = state.record?.stage ?? "opening";
            const countdown = state.record?.status?.countdown;
            if (stage === "recording" && countdown !== null && countdown !== undefined) {
                return "countdown";
            }
            return stage;
        }
        case "write":
            return state.write?.summary ? "done" : "options";
        default:
            return null;
    }
}
