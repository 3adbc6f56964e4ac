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

/** A block of pixels as a canvas hands it out: RGBA bytes, row by row, not premultiplied. */
export interface Pixels {
    readonly width: number;
    readonly height: number;
    readonly data: Uint8ClampedArray;
}

/** The part of a canvas's 2D context the drawing uses. */
export interface Context2D {
    fillStyle: string | CanvasGradient | CanvasPattern;
    font: string;
    fillRect(x: number, y: number, w: number, h: number): void;
    clearRect(x: number, y: number, w: number, h: number): void;
    fillText(text: string, x: number, y: number): void;
    createImageData(width: number, height: number): Pixels;
    putImageData(pixels: Pixels, dx: number, dy: number): void;
}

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

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/** Little-endian floats copied in one go where the host's order allows, else one by one. */
function readFloats(bytes: Uint8Array, offset: number, count: number): Float32Array {
    const start = bytes.byteOffset + offset;
    if (LITTLE_ENDIAN) return new Float32Array(bytes.buffer.slice(start, start + 4 * count));
    const data = new DataView(bytes.buffer, start, 4 * count);
    const floats = new Float32Array(count);
    for (let i = 0; i < count; i++) floats[i] = data.getFloat32(4 * i, true);
    return floats;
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
    const shape = readFloats(bytes, 4, 2 * columns);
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

/** A mark placed on the canvas: the columns it fills and its colour. */
export interface PlacedMark {
    x: number;
    width: number;
    color: string;
}

/**
 * The side's start and end, its cuts and the selected marker, in drawing order (each later one
 * over the earlier ones), placed on a view of n columns; marks outside the view are left out.
 */
export function placeMarks(
    view: WaveView,
    side: WaveSide,
    colors: WaveColors,
    n: number,
): PlacedMark[] {
    const marks: PlacedMark[] = [];
    const mark = (frame: number, color: string, selected = false) => {
        const x = columnOf(frame, view.view_from, view.view_to, n);
        if (x === null) return;
        marks.push(selected ? { x: x - 1, width: 3, color } : { x, width: 1, color });
    };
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

export function sameMarks(a: readonly PlacedMark[], b: readonly PlacedMark[]): boolean {
    return (
        a.length === b.length &&
        a.every((m, i) => m.x === b[i]!.x && m.width === b[i]!.width && m.color === b[i]!.color)
    );
}

function drawMarks(ctx: Context2D, marks: readonly PlacedMark[], height: number): void {
    for (const mark of marks) {
        ctx.fillStyle = mark.color;
        ctx.fillRect(mark.x, 0, mark.width, height);
    }
}

type Rgba = readonly [number, number, number, number];

/**
 * A colour as the canvas understands it, read back from the context's fill style, which gives
 * "#rrggbb" for an opaque colour and "rgba(r, g, b, a)" otherwise.
 */
function rgbaOf(ctx: Context2D, color: string): Rgba {
    ctx.fillStyle = color;
    const style = String(ctx.fillStyle);
    const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(style);
    if (hex) return [parseInt(hex[1]!, 16), parseInt(hex[2]!, 16), parseInt(hex[3]!, 16), 255];
    const rgba = /^rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)$/.exec(style);
    if (rgba) {
        const alpha = rgba[4] === undefined ? 1 : Number(rgba[4]);
        return [Number(rgba[1]), Number(rgba[2]), Number(rgba[3]), Math.round(alpha * 255)];
    }
    return [0, 0, 0, 255];
}

const LITTLE_ENDIAN_PIXELS = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

/** A colour as one element of a Uint32Array over RGBA bytes. */
function packed([r, g, b, a]: Rgba): number {
    return LITTLE_ENDIAN_PIXELS
        ? (r | (g << 8) | (b << 16) | (a << 24)) >>> 0
        : ((r << 24) | (g << 16) | (b << 8) | a) >>> 0;
}

// A whole canvas's pixels are kept for the next drawing of the same size.
let reusable: Pixels | null = null;

function pixelsFor(ctx: Context2D, width: number, height: number): Pixels {
    if (reusable && reusable.width === width && reusable.height === height) return reusable;
    const pixels = ctx.createImageData(width, height);
    if (width > 16) reusable = pixels;
    return pixels;
}

/**
 * The rows first..end (end excluded) of column i's bar on a canvas `height` pixels high: at least
 * one pixel, silence included, clipped to the canvas.
 */
function barRows(wave: Waveform, i: number, height: number): [number, number] {
    const mid = height / 2;
    const half = (height - 1) / 2;
    const top = Math.floor(mid - wave.shape[2 * i + 1]! * half);
    const bottom = top + Math.max(1, Math.ceil(mid - wave.shape[2 * i]! * half) - top);
    return [Math.max(0, top), Math.min(height, bottom)];
}

/**
 * Paints columns from..to whole: the background or gap band behind each, its bar in the wave or
 * dim colour (none for an empty column), and only the background past the data's last column.
 * The pixels are made row by row, each row a copy of the one above with only the columns whose
 * bar starts or ends on it changed, and go to the canvas in one piece: a cost that stays the same
 * however jagged the bars, where filling thousands of shapes does not. The colours are written
 * as they are, unblended, as filling the stylesheet's opaque colours leaves them.
 */
function drawColumns(
    ctx: Context2D,
    wave: Waveform,
    height: number,
    colors: WaveColors,
    from: number,
    to: number,
): void {
    const width = to - from;
    if (width <= 0 || height <= 0) return;
    const background = rgbaOf(ctx, colors.background);
    const gap = rgbaOf(ctx, colors.gap);
    const waveColor = rgbaOf(ctx, colors.wave);
    const dimColor = rgbaOf(ctx, colors.dim);
    const back = new Uint32Array(width);
    const bar = new Uint32Array(width);
    // For each row the first column whose bar starts (ends) on it, for each column the next one.
    const starts = new Int32Array(height).fill(-1);
    const ends = new Int32Array(height).fill(-1);
    const nextStart = new Int32Array(width);
    const nextEnd = new Int32Array(width);
    for (let x = 0; x < width; x++) {
        const i = from + x;
        const flags = i < wave.columns ? wave.flags[i]! : EMPTY;
        const under = (flags & (IN_GAP | OUTSIDE_SIDE)) === IN_GAP ? gap : background;
        back[x] = packed(under);
        if (flags & EMPTY) continue;
        bar[x] = packed(flags & OUTSIDE_SIDE ? dimColor : waveColor);
        const [first, end] = barRows(wave, i, height);
        if (first >= end) continue;
        nextStart[x] = starts[first]!;
        starts[first] = x;
        if (end < height) {
            nextEnd[x] = ends[end]!;
            ends[end] = x;
        }
    }
    const pixels = pixelsFor(ctx, width, height);
    const out = new Uint32Array(pixels.data.buffer, pixels.data.byteOffset, width * height);
    out.set(back);
    for (let y = 0; y < height; y++) {
        const row = y * width;
        if (y > 0) out.copyWithin(row, row - width, row);
        for (let x = starts[y]!; x >= 0; x = nextStart[x]!) out[row + x] = bar[x]!;
        for (let x = ends[y]!; x >= 0; x = nextEnd[x]!) out[row + x] = back[x]!;
    }
    ctx.putImageData(pixels, from, 0);
}

/** Draws the whole waveform canvas: the columns, then the marks over them. */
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
    if (data !== null && !("error" in data)) {
        drawColumns(ctx, data, height, colors, 0, width);
        drawMarks(ctx, placeMarks(view, side, colors, data.columns), height);
        return;
    }
    ctx.fillStyle = colors.background;
    ctx.fillRect(0, 0, width, height);
    if (data === null) return;
    ctx.font = `${Math.round(14 * pixelRatio(ratio))}px monospace`;
    ctx.fillStyle = colors.red;
    ctx.fillText(`Waveform unavailable: ${data.error}`, 12, height / 2);
}

/**
 * Paints columns from..to whole, as `drawColumns` does, with two rectangles a column: for the few
 * columns under marks, where a block of pixels put back costs the canvas far more than the whole
 * waveform does (the webview finishes every drawing queued on the canvas first).
 */
function fillColumns(
    ctx: Context2D,
    wave: Waveform,
    height: number,
    colors: WaveColors,
    from: number,
    to: number,
): void {
    for (let i = from; i < to; i++) {
        const flags = i < wave.columns ? wave.flags[i]! : EMPTY;
        ctx.fillStyle =
            (flags & (IN_GAP | OUTSIDE_SIDE)) === IN_GAP ? colors.gap : colors.background;
        ctx.fillRect(i, 0, 1, height);
        if (flags & EMPTY) continue;
        const [first, end] = barRows(wave, i, height);
        if (first >= end) continue;
        ctx.fillStyle = flags & OUTSIDE_SIDE ? colors.dim : colors.wave;
        ctx.fillRect(i, first, 1, end - first);
    }
}

/**
 * Moves the marks of a drawn waveform: paints the columns under the marks drawn before and the
 * marks to draw afresh from the same columns, then draws the new marks over them. The canvas ends
 * as `drawWaveform` would leave it with the new marks, for the cost of a few columns.
 */
export function redrawMarks(
    ctx: Context2D,
    width: number,
    height: number,
    wave: Waveform,
    before: readonly PlacedMark[],
    after: readonly PlacedMark[],
    colors: WaveColors,
): void {
    const spans = [...before, ...after]
        .map((m) => [Math.max(0, m.x), Math.min(width, m.x + m.width)] as const)
        .filter(([from, to]) => from < to)
        .sort((a, b) => a[0] - b[0]);
    let i = 0;
    while (i < spans.length) {
        const from = spans[i]![0];
        let to = spans[i]![1];
        for (i++; i < spans.length && spans[i]![0] <= to; i++) to = Math.max(to, spans[i]![1]);
        fillColumns(ctx, wave, height, colors, from, to);
    }
    drawMarks(ctx, after, height);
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
