// A 2D context that paints rectangles and filled paths into a grid of colour names, clipped to the
// canvas like the real one, so the tests read back pixels. A path covers the pixels whose centres
// it encloses (non-zero winding), as the canvas does for outlines on whole pixels.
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

  #paths: Array<Array<[number, number]>> = [];

  beginPath(): void {
    this.#paths = [];
  }

  moveTo(x: number, y: number): void {
    this.#paths.push([[x, y]]);
  }

  lineTo(x: number, y: number): void {
    this.#paths.at(-1)!.push([x, y]);
  }

  closePath(): void {}

  #winding(px: number, py: number): number {
    let winding = 0;
    for (const path of this.#paths) {
      for (let i = 0; i < path.length; i++) {
        const [x1, y1] = path[i]!;
        const [x2, y2] = path[(i + 1) % path.length]!;
        const side = (x2 - x1) * (py - y1) - (px - x1) * (y2 - y1);
        if (y1 <= py && y2 > py && side > 0) winding++;
        else if (y1 > py && y2 <= py && side < 0) winding--;
      }
    }
    return winding;
  }

  fill(): void {
    const color = String(this.fillStyle);
    for (let y = 0; y < this.height; y++) {
      for (let x = 0; x < this.width; x++) {
        if (this.#winding(x + 0.5, y + 0.5) !== 0) this.pixels[y]![x] = color;
      }
    }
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
