// Puts the record and settings screens into the page in the window: their flows, drawings, header
// and status, the status poll and the live waveform that follows each render of a recording.
import { LiveWave } from "./live_wave.js";
import type { Page } from "./page.js";
import type { PageState } from "./page_state.js";
import { installRecordFlows } from "./record_flows.js";
import { recordStatusLine } from "./record_texts.js";
import { drawRecord, drawRecordHeader } from "./record_view.js";
import { installSettingsFlows } from "./settings_flows.js";
import { drawSettings } from "./settings_view.js";
import { derivedStatus } from "./status.js";
import { HEADERS, SCREENS } from "./view.js";
import { pageCanvasDeps } from "./wave_canvases.js";

/** Installs both screens; answers the work to do after each render. */
export function installRecordScreens(
    page: Page,
    root: HTMLElement,
): (state: Readonly<PageState>) => void {
    const flows = installRecordFlows(page);
    installSettingsFlows(page);
    SCREENS.record = drawRecord;
    SCREENS.settings = drawSettings;
    HEADERS.record = drawRecordHeader;
    derivedStatus.record = (state) => recordStatusLine(state.record, Date.now());
    const wave = new LiveWave({
        ...pageCanvasDeps(),
        recordWaveform: (columns) => page.api.recordWaveform(columns),
        now: () => performance.now(),
    });

    return (state) => {
        const record = state.record;
        const live = state.screen === "record" ? record?.status?.live : null;
        const stage = record?.stage;
        const canvas = root.querySelector<HTMLCanvasElement>('[data-id="wave-canvas"]');
        const overlay = root.querySelector<HTMLCanvasElement>('[data-id="wave-overlay"]');
        if (live && (stage === "recording" || stage === "confirm_discard") && canvas && overlay) {
            wave.sync(canvas, overlay, live);
        } else {
            wave.detach();
        }
        flows.pollIfNeeded(state);
    };
}
