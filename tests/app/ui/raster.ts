// A 2D context that paints fillRect and clearRect into a grid of colour names, clipped to the
// canvas like the real one, so the tests read back pixels.
import type { Context2D } from "../../../src/app/ui/src/waveform.js";

export class Raster implements Context2D {
  fillStyle: string | CanvasGradient | CanvasPattern = "";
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

  #paint(x: number, y: number, w: number, h: number, color: string): void {
    for (let row = Math.max(0, y); row < Math.min(this.height, y + h); row++) {
      for (let col = Math.max(0, x); col < Math.min(this.width, x + w); col++) {
        this.pixels[row]![col] = color;
      }
    }
  }

  fillRect(x: number, y: number, w: number, h: number): void {
    this.#paint(x, y, w, h, String(this.fillStyle));
  }

  clearRect(x: number, y: number, w: number, h: number): void {
    this.#paint(x, y, w, h, "");
  }

  fillText(text: string, x: number, y: number): void {
    this.texts.push({ text, x, y, color: String(this.fillStyle) });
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
