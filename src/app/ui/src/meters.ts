// The level meters' model: sixteen cells per channel over the top 60 dB, a readout and the clip
// lamp. The record header draws it.
import type { RecordStatus } from "./records.js";

export const METER_FLOOR_DB = -60;
export const METER_CELLS = 16;
/** The last cells, from this one on, light yellow: the top tenth of the scale. */
export const METER_HOT_FROM = Math.round(0.9 * METER_CELLS);
/** A peak at or above this counts as full scale. */
const CLIP_DB = -0.001;
/** The program's level for silence. */
const SILENCE_DB = -120;

export type CellState = "off" | "on" | "hot" | "clip";

export interface MeterModel {
    label: string;
    cells: CellState[];
    /** Five characters or more: "  -∞", " -6.0", "-119.9". */
    readout: string;
    /** The program's clip lamp. */
    clipped: boolean;
}

export function meterLabel(index: number, count: number): string {
    if (count === 1) return "M";
    return ["L", "R"][index] ?? String(index + 1);
}

export function litCells(db: number): number {
    const level = Math.min(0, Math.max(METER_FLOOR_DB, db));
    return Math.round(((level - METER_FLOOR_DB) / -METER_FLOOR_DB) * METER_CELLS);
}

export function meterCells(db: number): CellState[] {
    const lit = litCells(db);
    const clip = db >= CLIP_DB;
    return Array.from({ length: METER_CELLS }, (_, i): CellState => {
        if (i >= lit) return "off";
        if (clip) return "clip";
        return i >= METER_HOT_FROM ? "hot" : "on";
    });
}

export function meterReadout(db: number): string {
    if (db <= SILENCE_DB) return "  -∞";
    return db.toFixed(1).padStart(5, " ");
}

/** One meter per channel; silent meters for the ready format before the first status. */
export function meterModels(
    status: RecordStatus | null | undefined,
    channels: number,
): MeterModel[] {
    const peaks = status?.meter.peak_db ?? Array.from({ length: channels }, () => SILENCE_DB);
    const lamps = status?.meter.clipped ?? [];
    return peaks.map((db, i) => ({
        label: meterLabel(i, peaks.length),
        cells: meterCells(db),
        readout: meterReadout(db),
        clipped: lamps[i] === true,
    }));
}
