// The review screen's waveform drawer: owns the two stacked canvases, sizes them to their box in
// device pixels, asks for the visible range's columns with at most one request in flight, and
// redraws from the data held when only the selection, the cuts or the playhead changed.
import type { ReviewSideDto, ReviewView } from "./records.js";
import { WaveCanvases, type WaveCanvas, type WaveCanvasDeps } from "./wave_canvases.js";
import {
    drawWaveform,
    placeMarks,
    redrawMarks,
    sameMarks,
    type PlacedMark,
    type WaveColors,
    type WaveData,
} from "./waveform.js";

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

/** What the waveform canvas shows, so that a redraw can tell what changed. */
interface Drawn {
    data: WaveData | null;
    width: number;
    height: number;
    colors: WaveColors;
    marks: readonly PlacedMark[];
}

function sameColors(a: WaveColors, b: WaveColors): boolean {
    return (Object.keys(a) as Array<keyof WaveColors>).every((name) => a[name] === b[name]);
}

export class ReviewWave {
    readonly #deps: ReviewWaveDeps;
    readonly #canvases: WaveCanvases;
    #requestKey: string | null = null;
    #data: WaveData | null = null;
    #view: ReviewView | null = null;
    #side: ReviewSideDto | null = null;
    #busy = false;
    #drawn: Drawn | null = null;

    constructor(deps: ReviewWaveDeps) {
        this.#deps = deps;
        this.#canvases = new WaveCanvases(deps);
    }

    /** Called after every render of the review screen with its canvases and view. */
    sync(canvas: WaveCanvas, overlay: WaveCanvas, view: ReviewView, side: ReviewSideDto): void {
        this.#view = view;
        this.#side = side;
        if (this.#canvases.attach(canvas, overlay, () => this.resize())) {
            this.#drawn = null;
            this.resize();
        } else {
            void this.redraw();
        }
    }

    /**
     * A new view as soon as the program answers it, before the page draws it: a new range is asked
     * for at once and drawn when it arrives, rather than a frame later. Does nothing while detached.
     */
    update(view: ReviewView, side: ReviewSideDto): void {
        if (!this.#canvases.canvas) return;
        this.#view = view;
        this.#side = side;
        void this.redraw();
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
        this.#drawn = null;
    }

    resize(): void {
        const changed = this.#canvases.fit();
        if (changed === null) return;
        // A new size cleared the canvas.
        if (changed) this.#drawn = null;
        void this.redraw();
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
        const canvas = this.#canvases.canvas;
        const view = this.#view;
        const side = this.#side;
        const ctx = canvas?.getContext("2d");
        if (!canvas || !ctx || !view || !side) return;
        const colors = this.#deps.colors(canvas);
        const data = this.#data;
        const { width, height } = canvas;
        const drawn = this.#drawn;
        // The same columns on the same canvas: only the marks can have moved.
        if (
            data !== null &&
            !("error" in data) &&
            drawn !== null &&
            drawn.data === data &&
            drawn.width === width &&
            drawn.height === height &&
            sameColors(drawn.colors, colors)
        ) {
            const marks = placeMarks(view, side, colors, data.columns);
            if (sameMarks(drawn.marks, marks)) return;
            redrawMarks(ctx, width, height, data, drawn.marks, marks, colors);
            this.#drawn = { ...drawn, marks };
            this.#deps.mark?.("waveform-drawn");
            return;
        }
        drawWaveform(ctx, width, height, data, view, side, colors, this.#deps.pixelRatio());
        const marks = data && !("error" in data) ? placeMarks(view, side, colors, data.columns) : [];
        this.#drawn = { data, width, height, colors, marks };
        this.#deps.mark?.("waveform-drawn");
    }
}
