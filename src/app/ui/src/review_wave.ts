// The review screen's waveform drawer: owns the two stacked canvases, sizes them to their box in
// device pixels, asks for the visible range's columns with at most one request in flight, and
// redraws from the data held when only the selection, the cuts or the playhead changed.
import type { ReviewSideDto, ReviewView } from "./records.js";
import { WaveCanvases, type WaveCanvas, type WaveCanvasDeps } from "./wave_canvases.js";
import type { WaveData } from "./waveform.js";

export interface ReviewWaveDeps extends WaveCanvasDeps {
    reviewWaveform(columns: number): Promise<unknown>;
    /** Marks the request and the draw, for timing them. */
    mark?(name: "waveform-request" | "waveform-received" | "waveform-drawn"): void;
}

/**
 * Identifies the data a view needs: the recording, the visible range, the width and the side's
 * bounds, since the columns outside the side are flagged by the program.
 */
export function requestKeyOf(view: ReviewView, side: ReviewSideDto, width: number): string {
    return [side.file_index, view.view_from, view.view_to, width, side.start, side.end].join(":");
}

export class ReviewWave {
    readonly #deps: ReviewWaveDeps;
    readonly #canvases: WaveCanvases;
    #requestKey: string | null = null;
    #data: WaveData | null = null;
    #view: ReviewView | null = null;
    #side: ReviewSideDto | null = null;
    #busy = false;

    constructor(deps: ReviewWaveDeps) {
        this.#deps = deps;
        this.#canvases = new WaveCanvases(deps);
    }

    /** Called after every render of the review screen with its canvases and view. */
    sync(canvas: WaveCanvas, overlay: WaveCanvas, view: ReviewView, side: ReviewSideDto): void {
        this.#view = view;
        this.#side = side;
        if (this.#canvases.attach(canvas, overlay, () => this.resize())) this.resize();
        else void this.redraw();
    }

    /** Draws the playhead, or clears it for null. */
    playhead(position: readonly [number, number] | null): void {
        const view = this.#view;
        const side = this.#side;
        if (!view || !side) return;
        this.#canvases.drawHead(view, side, position);
    }

    detach(): void {
        this.#canvases.detach();
        this.#requestKey = null;
        this.#data = null;
    }

    resize(): void {
        if (this.#canvases.fit() !== null) void this.redraw();
    }

    async redraw(): Promise<void> {
        const view = this.#view;
        const canvas = this.#canvases.canvas;
        if (!view || !canvas || canvas.width === 0 || !this.#side) return;
        const key = requestKeyOf(view, this.#side, canvas.width);
        if (key !== this.#requestKey) {
            // The request in flight redraws when it returns.
            if (this.#busy) return;
            this.#busy = true;
            this.#deps.mark?.("waveform-request");
            this.#data = await this.#canvases.columns(
                () => this.#deps.reviewWaveform(canvas.width),
                "review_waveform failed",
            );
            this.#busy = false;
            const failed = "error" in this.#data;
            this.#requestKey = failed ? null : key;
            if (!failed) this.#deps.mark?.("waveform-received");
            // A newer view decides for itself whether what arrived still fits.
            if (this.#view !== view) {
                void this.redraw();
                return;
            }
        }
        this.#draw();
    }

    #draw(): void {
        const view = this.#view;
        const side = this.#side;
        if (!view || !side) return;
        if (this.#canvases.drawWave(this.#data, view, side)) this.#deps.mark?.("waveform-drawn");
    }
}
