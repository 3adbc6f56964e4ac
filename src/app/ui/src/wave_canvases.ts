// The two stacked canvases a waveform lives in, shared by the review and the record screen's live
// view: the waveform below, an overlay for the moving line above. Both take their box's size in
// device pixels and follow it, and a reply of columns is fetched and drawn the same way for both.
import { failureText } from "./transport.js";
import {
    canvasSize,
    decodeWaveform,
    drawPlayhead,
    drawWaveform,
    WAVE_COLOR_VARIABLES,
    type Context2D,
    type WaveColors,
    type WaveData,
    type WaveSide,
    type WaveView,
} from "./waveform.js";

/** The part of a canvas element the drawers use. */
export interface WaveCanvas {
    width: number;
    height: number;
    readonly parentElement: { readonly clientWidth: number; readonly clientHeight: number } | null;
    getContext(kind: "2d"): Context2D | null;
}

/** What a waveform drawer needs of the page besides its command. */
export interface WaveCanvasDeps {
    /** The webview's device pixel ratio, as reported. */
    pixelRatio(): number;
    /** Calls back whenever the box changes size; answers how to stop watching. */
    observe(box: object, onResize: () => void): { disconnect(): void };
    colors(canvas: WaveCanvas): WaveColors;
    log?(text: string, failure: unknown): void;
}

/** The stylesheet's colours as they apply to a canvas. */
export function waveColors(canvas: WaveCanvas): WaveColors {
    const style = getComputedStyle(canvas as unknown as HTMLCanvasElement);
    const colors = {} as WaveColors;
    for (const [name, variable] of Object.entries(WAVE_COLOR_VARIABLES)) {
        colors[name as keyof WaveColors] = style.getPropertyValue(variable).trim();
    }
    return colors;
}

/** The page's own deps: its pixel ratio, resize observers, stylesheet and console. */
export function pageCanvasDeps(): WaveCanvasDeps {
    return {
        pixelRatio: () => window.devicePixelRatio,
        observe: (box, onResize) => {
            const observer = new ResizeObserver(() => onResize());
            observer.observe(box as Element);
            return observer;
        },
        colors: waveColors,
        log: (text, failure) => console.error(text, failure),
    };
}

export class WaveCanvases {
    readonly #deps: WaveCanvasDeps;
    canvas: WaveCanvas | null = null;
    overlay: WaveCanvas | null = null;
    #observer: { disconnect(): void } | null = null;

    constructor(deps: WaveCanvasDeps) {
        this.#deps = deps;
    }

    /** Holds a new pair and watches its box; false when this pair is already held. */
    attach(canvas: WaveCanvas, overlay: WaveCanvas, onResize: () => void): boolean {
        if (canvas === this.canvas) return false;
        this.canvas = canvas;
        this.overlay = overlay;
        this.#observer?.disconnect();
        this.#observer = canvas.parentElement
            ? this.#deps.observe(canvas.parentElement, onResize)
            : null;
        return true;
    }

    detach(): void {
        this.#observer?.disconnect();
        this.#observer = null;
        this.canvas = null;
        this.overlay = null;
    }

    /** Sizes both canvases to the box; answers whether either changed, null without a box. */
    fit(): boolean | null {
        const box = this.canvas?.parentElement;
        if (!box) return null;
        const size = canvasSize(box.clientWidth, box.clientHeight, this.#deps.pixelRatio());
        // Assigning a dimension clears the canvas, so only a change is assigned.
        let changed = false;
        for (const target of [this.canvas, this.overlay]) {
            if (!target) continue;
            if (target.width !== size.width) [target.width, changed] = [size.width, true];
            if (target.height !== size.height) [target.height, changed] = [size.height, true];
        }
        return changed;
    }

    /** Decodes a request's reply; a failure is logged under the label and kept as an error. */
    async columns(request: () => Promise<unknown>, label: string): Promise<WaveData> {
        try {
            return decodeWaveform(await request());
        } catch (failure) {
            this.#deps.log?.(label, failure);
            return { error: failureText(failure) };
        }
    }

    /** Draws the columns with the side's marks; false when there is nothing to draw into. */
    drawWave(data: WaveData | null, view: WaveView, side: WaveSide): boolean {
        const canvas = this.canvas;
        const ctx = canvas?.getContext("2d");
        if (!canvas || !ctx) return false;
        const colors = this.#deps.colors(canvas);
        const ratio = this.#deps.pixelRatio();
        drawWaveform(ctx, canvas.width, canvas.height, data, view, side, colors, ratio);
        return true;
    }

    /** Clears the overlay and draws the moving line at a (recording, frame), if any. */
    drawHead(view: WaveView, side: WaveSide, position: readonly [number, number] | null): void {
        const overlay = this.overlay;
        const ctx = overlay?.getContext("2d");
        if (!overlay || !ctx) return;
        const magenta = this.#deps.colors(overlay).magenta;
        drawPlayhead(ctx, overlay.width, overlay.height, view, side, position, magenta);
    }
}
