// The record screen's live waveform. It asks for the recording's columns at most once per 200 ms,
// counted from the end of the previous request, and between requests draws the kept columns
// again under every new live view, so the marks and the recording head follow each status.
import type { LiveViewDto } from "./records.js";
import { failureText } from "./transport.js";
import {
    canvasSize,
    decodeWaveform,
    drawPlayhead,
    drawWaveform,
    type Context2D,
    type WaveColors,
    type WaveData,
} from "./waveform.js";

/** The shortest time from the end of one waveform request to the start of the next. */
export const LIVE_REQUEST_GAP_MS = 200;

/** The part of a canvas element the drawer uses. */
export interface LiveCanvas {
    width: number;
    height: number;
    readonly parentElement: { readonly clientWidth: number; readonly clientHeight: number } | null;
    getContext(kind: "2d"): Context2D | null;
}

export interface LiveWaveDeps {
    recordWaveform(columns: number): Promise<unknown>;
    /** A monotonic clock in milliseconds. */
    now(): number;
    /** The webview's device pixel ratio, as reported. */
    pixelRatio(): number;
    /** Calls back whenever the box changes size; answers how to stop watching. */
    observe(box: object, onResize: () => void): { disconnect(): void };
    colors(canvas: LiveCanvas): WaveColors;
    log?(text: string, failure: unknown): void;
}

export class LiveWave {
    readonly #deps: LiveWaveDeps;
    #canvas: LiveCanvas | null = null;
    #overlay: LiveCanvas | null = null;
    #live: LiveViewDto | null = null;
    #data: WaveData | null = null;
    /** When the last request ended; 0 makes the next redraw ask at once. */
    #lastRequest = 0;
    #inFlight = false;
    #observer: { disconnect(): void } | null = null;

    constructor(deps: LiveWaveDeps) {
        this.#deps = deps;
    }

    /** Called after every render of the recording screen with its canvases and live view. */
    sync(canvas: LiveCanvas, overlay: LiveCanvas, live: LiveViewDto): void {
        this.#live = live;
        if (canvas !== this.#canvas) {
            this.#canvas = canvas;
            this.#overlay = overlay;
            this.#observer?.disconnect();
            this.#observer = canvas.parentElement
                ? this.#deps.observe(canvas.parentElement, () => this.resize())
                : null;
            this.#lastRequest = 0;
        }
        this.resize();
    }

    resize(): void {
        const canvas = this.#canvas;
        const box = canvas?.parentElement;
        if (!canvas || !box) return;
        const size = canvasSize(box.clientWidth, box.clientHeight, this.#deps.pixelRatio());
        // Assigning a dimension clears the canvas, so only a change is assigned.
        let changed = false;
        for (const target of [canvas, this.#overlay]) {
            if (!target) continue;
            if (target.width !== size.width) [target.width, changed] = [size.width, true];
            if (target.height !== size.height) [target.height, changed] = [size.height, true];
        }
        if (changed) this.#lastRequest = 0;
        void this.redraw();
    }

    async redraw(): Promise<void> {
        const canvas = this.#canvas;
        if (!canvas || canvas.width === 0 || !this.#live) return;
        const due =
            this.#lastRequest === 0 || this.#deps.now() - this.#lastRequest >= LIVE_REQUEST_GAP_MS;
        if (!this.#inFlight && due) {
            this.#inFlight = true;
            let data: WaveData;
            try {
                data = decodeWaveform(await this.#deps.recordWaveform(canvas.width));
            } catch (failure) {
                this.#deps.log?.("record_waveform failed", failure);
                data = { error: failureText(failure) };
            } finally {
                this.#inFlight = false;
                this.#lastRequest = this.#deps.now();
            }
            if (canvas !== this.#canvas || !this.#live) return;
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
        const canvas = this.#canvas;
        const live = this.#live;
        if (!canvas || !live) return;
        const ctx = canvas.getContext("2d");
        if (!ctx) return;
        const view = { view_from: live.view_from, view_to: live.view_to, selected_frame: null };
        const colors = this.#deps.colors(canvas);
        const ratio = this.#deps.pixelRatio();
        drawWaveform(ctx, canvas.width, canvas.height, this.#data, view, live.side, colors, ratio);
        const overlay = this.#overlay;
        const overlayCtx = overlay?.getContext("2d");
        if (!overlay || !overlayCtx) return;
        const head = [live.side.file_index, live.recorded_frames] as const;
        const magenta = this.#deps.colors(overlay).magenta;
        drawPlayhead(overlayCtx, overlay.width, overlay.height, view, live.side, head, magenta);
    }

    detach(): void {
        this.#observer?.disconnect();
        this.#observer = null;
        this.#canvas = null;
        this.#overlay = null;
        this.#data = null;
        this.#live = null;
    }
}
