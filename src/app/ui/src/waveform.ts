// The waveform's bytes and its drawing, shared by the review and the record screen's live view.
// Drawing goes through a plain 2D context, so the geometry runs under test without a document.

/** Column flag bits of a waveform reply. */
export const IN_GAP = 1;
export const OUTSIDE_SIDE = 2;
export const EMPTY = 4;

/** The program never sends more columns than this, so the page never asks for more. */
export const MAX_COLUMNS = 8192;

export interface Waveform {
    columns: number;
    /** min of column i at 2i, max at 2i + 1; 1 is the top, -1 the bottom. */
    shape: Float32Array;
    flags: Uint8Array;
}

export type WaveData = Waveform | { error: string };

export interface WaveColors {
    background: string;
    wave: string;
    gap: string;
    dim: string;
    green: string;
    red: string;
    magenta: string;
    foreground: string;
    yellow: string;
}

/** The stylesheet variable behind each colour. */
export const WAVE_COLOR_VARIABLES: Record<keyof WaveColors, string> = {
    background: "--bg",
    wave: "--blue",
    gap: "--blue-gap",
    dim: "--dim",
    green: "--green",
    red: "--red",
    magenta: "--magenta",
    foreground: "--fg",
    yellow: "--yellow",
};

export type Context2D = Pick<
    CanvasRenderingContext2D,
    | "fillStyle"
    | "font"
    | "fillRect"
    | "clearRect"
    | "fillText"
    | "beginPath"
    | "moveTo"
    | "lineTo"
    | "closePath"
    | "fill"
>;

/** What the drawing reads of a view: the visible range and the selected marker. */
export interface WaveView {
    view_from: number;
    view_to: number;
    selected_frame?: number | null;
}

export interface WaveCut {
    frame: number;
    predicted?: boolean;
    flagged?: boolean;
    edited?: boolean;
}

/** What the drawing reads of a side; the live view may lack the bounds. */
export interface WaveSide {
    start?: number | null;
    end?: number | null;
    start_flagged?: boolean;
    cuts: readonly WaveCut[];
    file_index?: number;
}

function describe(value: unknown): string {
    if (value === null) return "null";
    if (typeof value !== "object") return typeof value;
    return value.constructor?.name ?? "object";
}

function bytesOf(reply: unknown): Uint8Array {
    if (reply instanceof ArrayBuffer) return new Uint8Array(reply);
    if (ArrayBuffer.isView(reply)) {
        return new Uint8Array(reply.buffer, reply.byteOffset, reply.byteLength);
    }
    if (Array.isArray(reply) && reply.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) {
        return Uint8Array.from(reply as number[]);
    }
    throw new Error(`unexpected waveform bytes: ${describe(reply)}`);
}

/** Reads a waveform reply: a count, the (min, max) pairs, then one flag byte per column. */
export function decodeWaveform(reply: unknown): Waveform {
    const bytes = bytesOf(reply);
    if (bytes.byteLength < 4) {
        throw new Error(`a waveform reply of ${bytes.byteLength} bytes has no column count`);
    }
    const data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const columns = data.getUint32(0, true);
    const needed = 4 + 9 * columns;
    if (bytes.byteLength < needed) {
        throw new Error(
            `a waveform reply of ${bytes.byteLength} bytes is too short for ${columns} columns`,
        );
    }
    const shape = new Float32Array(2 * columns);
    for (let i = 0; i < shape.length; i++) shape[i] = data.getFloat32(4 + 4 * i, true);
    const flags = bytes.slice(4 + 8 * columns, needed);
    return { columns, shape, flags };
}

/** The column that shows a frame in a view of n columns over from..to, or null outside it. */
export function columnOf(frame: number, from: number, to: number, n: number): number | null {
    if (frame < from || frame > to || n === 0) return null;
    return Math.min(n - 1, Math.floor(((frame - from) * n) / Math.max(1, to - from)));
}

/** The device pixel ratio as the drawing uses it: 1 when the webview reports none. */
export function pixelRatio(reported: number | null | undefined): number {
    return reported !== null && reported !== undefined && reported > 0 ? reported : 1;
}

/** Canvas size in device pixels for a box: one column per device pixel, at most 8192 columns. */
export function canvasSize(
    clientWidth: number,
    clientHeight: number,
    ratio: number,
): { width: number; height: number } {
    const r = pixelRatio(ratio);
    return {
        width: Math.min(MAX_COLUMNS, Math.max(1, Math.floor(clientWidth * r))),
        height: Math.max(1, Math.floor(clientHeight * r)),
    };
}

interface Mark {
    frame: number;
    color: string;
    selected: boolean;
}

function marksOf(view: WaveView, side: WaveSide, colors: WaveColors): Mark[] {
    const marks: Mark[] = [];
    const mark = (frame: number, color: string, selected = false) =>
        marks.push({ frame, color, selected });
    if (side.start !== null && side.start !== undefined) {
        mark(side.start, side.start_flagged ? colors.red : colors.green);
    }
    if (side.end !== null && side.end !== undefined) mark(side.end, colors.green);
    for (const cut of side.cuts) {
        if (cut.predicted) mark(cut.frame, colors.dim);
        else if (cut.flagged) mark(cut.frame, colors.red);
        else if (cut.edited) mark(cut.frame, colors.magenta);
        else mark(cut.frame, colors.foreground);
    }
    if (view.selected_frame !== null && view.selected_frame !== undefined) {
        mark(view.selected_frame, colors.yellow, true);
    }
    return marks;
}

/**
 * Fills the bars of one run of neighbouring columns as one staircase outline: along the tops from
 * left to right, back along the bottoms. It covers exactly the pixels of the 1-pixel rectangles,
 * at a fraction of the cost of filling thousands of them one by one.
 */
function traceRun(
    ctx: Context2D,
    tops: Int32Array,
    bottoms: Int32Array,
    first: number,
    end: number,
) {
    ctx.moveTo(first, tops[first]!);
    for (let i = first; i < end; i++) {
        ctx.lineTo(i, tops[i]!);
        ctx.lineTo(i + 1, tops[i]!);
    }
    for (let i = end - 1; i >= first; i--) {
        ctx.lineTo(i + 1, bottoms[i]!);
        ctx.lineTo(i, bottoms[i]!);
    }
    ctx.closePath();
}

function drawBars(ctx: Context2D, wave: Waveform, height: number, colors: WaveColors): void {
    const mid = height / 2;
    const half = (height - 1) / 2;
    const n = wave.columns;
    const tops = new Int32Array(n);
    const bottoms = new Int32Array(n);
    for (let i = 0; i < n; i++) {
        const top = Math.floor(mid - wave.shape[2 * i + 1]! * half);
        const bottom = Math.ceil(mid - wave.shape[2 * i]! * half);
        tops[i] = top;
        bottoms[i] = top + Math.max(1, bottom - top);
    }
    for (const outside of [false, true]) {
        ctx.fillStyle = outside ? colors.dim : colors.wave;
        ctx.beginPath();
        let i = 0;
        while (i < n) {
            const flags = wave.flags[i]!;
            if (flags & EMPTY || ((flags & OUTSIDE_SIDE) !== 0) !== outside) {
                i++;
                continue;
            }
            let end = i + 1;
            while (end < n) {
                const next = wave.flags[end]!;
                if (next & EMPTY || ((next & OUTSIDE_SIDE) !== 0) !== outside) break;
                end++;
            }
            traceRun(ctx, tops, bottoms, i, end);
            i = end;
        }
        ctx.fill();
    }
}

/** Fills the full-height band of each run of gap columns inside the side. */
function drawGapBands(ctx: Context2D, wave: Waveform, height: number, color: string): void {
    const inGap = (i: number) => (wave.flags[i]! & (IN_GAP | OUTSIDE_SIDE)) === IN_GAP;
    ctx.fillStyle = color;
    let i = 0;
    while (i < wave.columns) {
        if (!inGap(i)) {
            i++;
            continue;
        }
        let end = i + 1;
        while (end < wave.columns && inGap(end)) end++;
        ctx.fillRect(i, 0, end - i, height);
        i = end;
    }
}

/** Draws the whole waveform canvas: background, gap bands, bars, then the marks over them. */
export function drawWaveform(
    ctx: Context2D,
    width: number,
    height: number,
    data: WaveData | null,
    view: WaveView,
    side: WaveSide,
    colors: WaveColors,
    ratio: number,
): void {
    ctx.fillStyle = colors.background;
    ctx.fillRect(0, 0, width, height);
    if (data === null) return;
    if ("error" in data) {
        ctx.font = `${Math.round(14 * pixelRatio(ratio))}px monospace`;
        ctx.fillStyle = colors.red;
        ctx.fillText(`Waveform unavailable: ${data.error}`, 12, height / 2);
        return;
    }
    drawGapBands(ctx, data, height, colors.gap);
    drawBars(ctx, data, height, colors);
    for (const mark of marksOf(view, side, colors)) {
        const x = columnOf(mark.frame, view.view_from, view.view_to, data.columns);
        if (x === null) continue;
        ctx.fillStyle = mark.color;
        if (mark.selected) ctx.fillRect(x - 1, 0, 3, height);
        else ctx.fillRect(x, 0, 1, height);
    }
}

/** Draws the playhead on the cleared overlay when it plays the side's recording in view. */
export function drawPlayhead(
    ctx: Context2D,
    width: number,
    height: number,
    view: WaveView,
    side: WaveSide,
    playhead: readonly [number, number] | null,
    magenta: string,
): void {
    ctx.clearRect(0, 0, width, height);
    if (playhead === null) return;
    const [fileIndex, frame] = playhead;
    if (fileIndex !== side.file_index) return;
    const x = columnOf(frame, view.view_from, view.view_to, width);
    if (x === null) return;
    ctx.fillStyle = magenta;
    ctx.fillRect(x, 0, 2, height);
}
