// Number and time texts shared by every screen. None of them fails: a value that is not a
// number is shown as zero.

function finiteOrZero(value: number): number {
    return Number.isFinite(value) ? value : 0;
}

function twoDigits(value: number): string {
    return String(value).padStart(2, "0");
}

/** A time on a recording to the millisecond: "1:23.457"; negative times read "0:00.000". */
export function formatTime(seconds: number): string {
    const ms = Math.max(0, Math.round(finiteOrZero(seconds) * 1000));
    const minutes = Math.floor(ms / 60000);
    const secs = Math.floor(ms / 1000) % 60;
    return `${minutes}:${twoDigits(secs)}.${String(ms % 1000).padStart(3, "0")}`;
}

/** A listed or measured length to the second: "4:05". */
export function formatDuration(seconds: number): string {
    const whole = Math.max(0, Math.round(finiteOrZero(seconds)));
    return `${Math.floor(whole / 60)}:${twoDigits(whole % 60)}`;
}

/** A sample rate in kilohertz: "48 kHz", "44.1 kHz". */
export function formatRate(hertz: number): string {
    const khz = finiteOrZero(hertz) / 1000;
    if (Number.isInteger(khz)) return `${khz} kHz`;
    return `${(Math.round(khz * 10) / 10).toFixed(1)} kHz`;
}

/** A file size: gigabytes with two decimals from 10^9 bytes on, else megabytes with one. */
export function formatSize(bytes: number): string {
    const size = finiteOrZero(bytes);
    if (size >= 1e9) return `${(size / 1e9).toFixed(2)} GB`;
    return `${(size / 1e6).toFixed(1)} MB`;
}

export const PROGRESS_CELLS = 40;

/** A reading bar: 40 cells, the full ones first, then the percentage in three characters. */
export function progressBar(fraction: number): string {
    const f = Math.min(1, Math.max(0, finiteOrZero(fraction)));
    const full = Math.round(PROGRESS_CELLS * f);
    const percent = String(Math.round(100 * f)).padStart(3, " ");
    return `${"█".repeat(full)}${"░".repeat(PROGRESS_CELLS - full)} ${percent}%`;
}
