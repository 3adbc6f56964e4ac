// A 2D context that paints rectangles and blocks of pixels into a grid of colour names, clipped
// to the canvas like the real one, so the tests read back pixels. Like a canvas it answers a
// colour as "#rrggbb": each colour name gets a code of its own, and pixels put back read as names.
import type { Context2D, Pixels } from "../../../src/app/ui/src/waveform.js";

export class Raster implements Context2D {
  font = "";
  readonly pixels: string[][];
  readonly texts: Array<{ text: string; x: number; y: number; color: string }> =
    [];

  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    this.pixels = Array.from({ length: height }, () =>
      new Array<string>(width).fill(""),
    );
  }

  #style = "";
  readonly #codes = new Map<string, string>();
  readonly #names = new Map<string, string>();

  get fillStyle(): string {
    let code = this.#codes.get(this.#style);
    if (code === undefined) {
      code = `#0000${(this.#codes.size + 1).toString(16).padStart(2, "0")}`;
      this.#codes.set(this.#style, code);
      this.#names.set(code, this.#style);
    }
    return code;
  }

  set fillStyle(color: string | CanvasGradient | CanvasPattern) {
    this.#style = String(color);
  }

  #paint(x: number, y: number, w: number, h: number, color: string): void {
    for (let row = Math.max(0, y); row < Math.min(this.height, y + h); row++) {
      for (let col = Math.max(0, x); col < Math.min(this.width, x + w); col++) {
        this.pixels[row]![col] = color;
      }
    }
  }

  fillRect(x: number, y: number, w: number, h: number): void {
    this.#paint(x, y, w, h, this.#style);
  }

  clearRect(x: number, y: number, w: number, h: number): void {
    this.#paint(x, y, w, h, "");
  }

  createImageData(width: number, height: number): Pixels {
    return { width, height, data: new Uint8ClampedArray(4 * width * height) };
  }

  putImageData(pixels: Pixels, dx: number, dy: number): void {
    const hex = (byte: number) => byte.toString(16).padStart(2, "0");
    for (let y = 0; y < pixels.height; y++) {
      for (let x = 0; x < pixels.width; x++) {
        const i = 4 * (y * pixels.width + x);
        const [r, g, b] = pixels.data.subarray(i, i + 3);
        const code = `#${hex(r!)}${hex(g!)}${hex(b!)}`;
        this.#paint(dx + x, dy + y, 1, 1, this.#names.get(code) ?? code);
      }
    }
  }

  fillText(text: string, x: number, y: number): void {
    this.texts.push({ text, x, y, color: this.#style });
  }

  /** The colours of one column, top to bottom. */
  column(x: number): string[] {
    return this.pixels.map((row) => row[x]!);
  }

  /** The rows of a column painted in a colour. */
  rowsIn(x: number, color: string): number[] {
    return this.column(x).flatMap((c, y) => (c === color ? [y] : []));
  }
}
