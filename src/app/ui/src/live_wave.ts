// The record screen's live waveform. It asks for the recording's columns at most once per 200 ms,
// counted from the end of the previous request, and between requests draws the kept columns
// again under every new live view, so the marks and the recording head follow each status.
import type { LiveViewDto } from "./records.js";
import { WaveCanvases, type WaveCanvas, type WaveCanvasDeps } from "./wave_canvases.js";
import type { WaveData } from "./waveform.js";

/** The shortest time from the end of one waveform request to the start of the next. */
export const LIVE_REQUEST_GAP_MS = 200;

export interface LiveWaveDeps extends WaveCanvasDeps {
    recordWaveform(columns: number): Promise<unknown>;
    /** A monotonic clock in milliseconds. */
    now(): number;
}

export class LiveWave {
    readonly #deps: LiveWaveDeps;
    readonly #canvases: WaveCanvases;
    #live: LiveViewDto | null = null;
    #data: WaveData | null = null;
    /** When the last request ended; 0 makes the next redraw ask at once. */
    #lastRequest = 0;
    #inFlight = false;

    constructor(deps: LiveWaveDeps) {
        this.#deps = deps;
        this.#canvases = new WaveCanvases(deps);
    }

    /** Called after every render of the recording screen with its canvases and live view. */
    sync(canvas: WaveCanvas, overlay: WaveCanvas, live: LiveViewDto): void {
        this.#live = live;
        if (this.#canvases.attach(canvas, overlay, () => this.resize())) this.#lastRequest = 0;
        this.resize();
    }

    resize(): void {
        const changed = this.#canvases.fit();
        if (changed === null) return;
        if (changed) this.#lastRequest = 0;
        void this.redraw();
    }

    async redraw(): Promise<void> {
        const canvas = this.#canvases.canvas;
        if (!canvas || canvas.width === 0 || !this.#live) return;
        const due =
            this.#lastRequest === 0 || this.#deps.now() - this.#lastRequest >= LIVE_REQUEST_GAP_MS;
        if (!this.#inFlight && due) {
            this.#inFlight = true;
            const data = await this.#canvases.columns(
                () => this.#deps.recordWaveform(canvas.width),
                "record_waveform failed",
            );
            this.#inFlight = false;
            this.#lastRequest = this.#deps.now();
            if (canvas !== this.#canvases.canvas || !this.#live) return;
            this.#data = data;
            if ("columns" in data && data.columns !== canvas.width) {
                // The canvas changed size meanwhile: these columns no longer fit it.
                this.#lastRequest = 0;
                void this.redraw();
                return;
            }
        }
        this.#draw();
    }

    #draw(): void {
        const live = this.#live;
        if (!live) return;
        const view = { view_from: live.view_from, view_to: live.view_to, selected_frame: null };
        if (!this.#canvases.drawWave(this.#data, view, live.side)) return;
        this.#canvases.drawHead(view, live.side, [live.side.file_index, live.recorded_frames]);
    }

    detach(): void {
        this.#canvases.detach();
        this.#data = null;
        this.#live = null;
    }
}
