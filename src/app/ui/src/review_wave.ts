// The review screen's waveform drawer: owns the two stacked canvases, sizes them to their box in
// device pixels, asks for the visible range's columns with at most one request in flight, and
// redraws from the data held when only the selection, the cuts or the playhead changed.
import type { ReviewSideDto, ReviewView } from "./records.js";
import { failureText } from "./transport.js";
import {
    canvasSize,
    decodeWaveform,
    drawPlayhead,
    drawWaveform,
    placeMarks,
    redrawMarks,
    sameMarks,
    type Context2D,
    type PlacedMark,
    type WaveColors,
    type WaveData,
} from "./waveform.js";

/** The part of a canvas element the drawer uses. */
export interface WaveCanvas {
    width: number;
    height: number;
    readonly parentElement: { readonly clientWidth: number; readonly clientHeight: number } | null;
    getContext(kind: "2d"): Context2D | null;
}

export interface ReviewWaveDeps {
    reviewWaveform(columns: number): Promise<unknown>;
    /** The webview's device pixel ratio, as reported. */
    pixelRatio(): number;
    /** Calls back whenever the box changes size; answers how to stop watching. */
    observe(box: object, onResize: () => void): { disconnect(): void };
    colors(canvas: WaveCanvas): WaveColors;
    /** Marks the request and the draw, for timing them. */
    mark?(name: "waveform-request" | "waveform-received" | "waveform-drawn"): void;
    log?(text: string, failure: unknown): void;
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
    #requestKey: string | null = null;
    #data: WaveData | null = null;
    #observer: { disconnect(): void } | null = null;
    #canvas: WaveCanvas | null = null;
    #overlay: WaveCanvas | null = null;
    #view: ReviewView | null = null;
    #side: ReviewSideDto | null = null;
    #busy = false;
    #drawn: Drawn | null = null;

    constructor(deps: ReviewWaveDeps) {
        this.#deps = deps;
    }

    /** Called after every render of the review screen with its canvases and view. */
    sync(canvas: WaveCanvas, overlay: WaveCanvas, view: ReviewView, side: ReviewSideDto): void {
        this.#view = view;
        this.#side = side;
        if (canvas === this.#canvas) {
            void this.redraw();
            return;
        }
        this.#canvas = canvas;
        this.#overlay = overlay;
        this.#drawn = null;
        this.#observer?.disconnect();
        this.#observer = canvas.parentElement
            ? this.#deps.observe(canvas.parentElement, () => this.resize())
            : null;
        this.resize();
    }

    /**
     * A new view as soon as the program answers it, before the page draws it: a new range is asked
     * for at once and drawn when it arrives, rather than a frame later. Does nothing while detached.
     */
    update(view: ReviewView, side: ReviewSideDto): void {
        if (!this.#canvas) return;
        this.#view = view;
        this.#side = side;
        void this.redraw();
    }

    /** Draws the playhead, or clears it for null. */
    playhead(position: readonly [number, number] | null): void {
        const overlay = this.#overlay;
        const view = this.#view;
        const side = this.#side;
        if (!overlay || !view || !side) return;
        const ctx = overlay.getContext("2d");
        if (!ctx) return;
        const magenta = this.#deps.colors(overlay).magenta;
        drawPlayhead(ctx, overlay.width, overlay.height, view, side, position, magenta);
    }

    detach(): void {
        this.#observer?.disconnect();
        this.#observer = null;
        this.#canvas = null;
        this.#overlay = null;
        this.#requestKey = null;
        this.#data = null;
        this.#drawn = null;
    }

    resize(): void {
        const canvas = this.#canvas;
        const box = canvas?.parentElement;
        if (!canvas || !box) return;
        const size = canvasSize(box.clientWidth, box.clientHeight, this.#deps.pixelRatio());
        // Assigning a dimension clears the canvas, so only a change is assigned.
        for (const target of [canvas, this.#overlay]) {
            if (!target) continue;
            if (target.width !== size.width) target.width = size.width;
            if (target.height !== size.height) target.height = size.height;
        }
        if (this.#drawn && (this.#drawn.width !== size.width || this.#drawn.height !== size.height)) {
            this.#drawn = null;
        }
        void this.redraw();
    }

    async redraw(): Promise<void> {
        const view = this.#view;
        const canvas = this.#canvas;
        if (!view || !canvas || canvas.width === 0 || !this.#side) return;
        const key = requestKeyOf(view, this.#side, canvas.width);
        if (key !== this.#requestKey) {
            // The request in flight redraws when it returns.
            if (this.#busy) return;
            this.#busy = true;
            try {
                this.#deps.mark?.("waveform-request");
                const reply = await this.#deps.reviewWaveform(canvas.width);
                this.#data = decodeWaveform(reply);
                this.#requestKey = key;
                this.#deps.mark?.("waveform-received");
            } catch (failure) {
                this.#deps.log?.("review_waveform failed", failure);
                this.#data = { error: failureText(failure) };
                this.#requestKey = null;
            } finally {
                this.#busy = false;
            }
            // A newer view decides for itself whether what arrived still fits.
            if (this.#view !== view) {
                void this.redraw();
                return;
            }
        }
        this.#draw();
    }

    #draw(): void {
        const canvas = this.#canvas;
        const view = this.#view;
        const side = this.#side;
        if (!canvas || !view || !side) return;
        const ctx = canvas.getContext("2d");
        if (!ctx) return;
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
