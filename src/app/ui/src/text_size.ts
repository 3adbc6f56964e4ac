// The text size is the page zoom, in fixed steps; the stylesheet's own font size never changes.

export const TEXT_SIZES: readonly number[] = [0.8, 0.9, 1, 1.1, 1.25, 1.4, 1.6, 1.8, 2];
export const TEXT_SIZE_KEY = "sondrel.zoom";

/** The factor after a text-size key: step 1 bigger, -1 smaller, 0 back to 1; held to the ends. */
export function textSizeAfter(zoom: number | undefined, step: number): number {
    const one = TEXT_SIZES.indexOf(1);
    if (step === 0) return 1;
    const at = TEXT_SIZES.indexOf(zoom ?? 1);
    const next = (at < 0 ? one : at) + step;
    return TEXT_SIZES[Math.min(TEXT_SIZES.length - 1, Math.max(0, next))]!;
}

/** The factor to start with from the stored text; anything but one of the steps starts at 1. */
export function storedTextSize(stored: string | null | undefined): number {
    if (stored === null || stored === undefined) return 1;
    const factor = Number(stored);
    return TEXT_SIZES.includes(factor) ? factor : 1;
}

/** The stored form of a factor: "0.8", "1.25", "2". */
export function textSizeText(factor: number): string {
    return String(factor);
}

export function textSizeStatus(factor: number): string {
    return `Text size ${Math.round(factor * 100)}% · Ctrl+0 resets`;
}
