// What the waveform drawers' tests share: the colours by name, a canvas whose pixels read back,
// and the program's reply of columns.
import type { WaveCanvas } from "../../../src/app/ui/src/wave_canvases.js";
import type { WaveColors } from "../../../src/app/ui/src/waveform.js";
import { Raster } from "./raster.js";

export const COLORS: WaveColors = {
  background: "bg",
  wave: "wave",
  gap: "gap",
  dim: "dim",
  green: "green",
  red: "red",
  magenta: "magenta",
  foreground: "fg",
  yellow: "yellow",
};

/** A canvas painting into a raster of its current size. */
export class FakeCanvas implements WaveCanvas {
  width = 300;
  height = 150;
  raster = new Raster(0, 0);
  constructor(
    readonly parentElement: { clientWidth: number; clientHeight: number },
  ) {}
  getContext() {
    if (
      this.raster.width !== this.width ||
      this.raster.height !== this.height
    ) {
      this.raster = new Raster(this.width, this.height);
    }
    return this.raster;
  }
  /** Whether anything was painted or written since the raster was made. */
  painted(): boolean {
    return (
      this.raster.texts.length > 0 ||
      this.raster.pixels.some((row) => row.some((c) => c !== ""))
    );
  }
}

/** The program's reply of n columns, each from -level to level (silent by default). */
export function columnsReply(n: number, level = 0): Uint8Array {
  const out = new Uint8Array(4 + 9 * n);
  const data = new DataView(out.buffer);
  data.setUint32(0, n, true);
  for (let i = 0; i < n; i++) {
    data.setFloat32(4 + 8 * i, -level, true);
    data.setFloat32(8 + 8 * i, level, true);
  }
  return out;
}
