// Puts the review and write screens into the page in the window: their flows, drawings, header
// and status, and the waveform drawer that follows each render of the review screen.
import type { Page } from "./page.js";
import type { PageState } from "./page_state.js";
import { installReviewFlows } from "./review_flows.js";
import { currentSide, reviewStatus } from "./review_texts.js";
import { drawReview, drawReviewHeader } from "./review_view.js";
import { ReviewWave } from "./review_wave.js";
import { derivedStatus } from "./status.js";
import { HEADERS, SCREENS } from "./view.js";
import { pageCanvasDeps } from "./wave_canvases.js";
import { installWriteFlows } from "./write_flows.js";
import { drawWrite } from "./write_view.js";

/** Installs both screens; answers the work to do after each render. */
export function installReviewScreens(
    page: Page,
    root: HTMLElement,
): (state: Readonly<PageState>) => void {
    const wave = new ReviewWave({
        ...pageCanvasDeps(),
        reviewWaveform: (columns) => page.api.reviewWaveform(columns),
        mark: (name) => performance.mark(name),
    });
    const flows = installReviewFlows(page, {
        playhead: (position) => wave.playhead(position),
        nextFrame: () => new Promise((resolve) => requestAnimationFrame(() => resolve())),
        viewChanged: (view) => {
            const side = currentSide(view);
            if (side) wave.update(view, side);
        },
    });
    installWriteFlows(page);
    SCREENS.review = drawReview;
    SCREENS.write = drawWrite;
    HEADERS.review = drawReviewHeader;
    derivedStatus.review = (state) =>
        reviewStatus(state.review?.view, state.review?.playing ?? false);

    return (state) => {
        const view = state.screen === "review" ? state.review?.view : null;
        const side = view ? currentSide(view) : undefined;
        const canvas = root.querySelector<HTMLCanvasElement>('[data-id="wave-canvas"]');
        const overlay = root.querySelector<HTMLCanvasElement>('[data-id="wave-overlay"]');
        if (!view || !side || !canvas || !overlay) {
            wave.detach();
            return;
        }
        wave.sync(canvas, overlay, view, side);
        if (state.review?.playing && !flows.playheadRunning) void flows.playheadLoop();
    };
}
