// Wheel scrolling of the review waveform: the movement as a fraction of the visible span, and the
// sending loop that keeps one scroll action in flight and sums what arrives meanwhile.

/** The wheel event's delta units. */
export const DELTA_PIXEL = 0;
export const DELTA_LINE = 1;
export const DELTA_PAGE = 2;

const LINE_PIXELS = 16;

export interface WheelMove {
    deltaX: number;
    deltaY: number;
    deltaMode: number;
}

/**
 * The movement as a fraction of the visible span (a full box width is one span, positive is
 * later), or null when the wheel did not move along its main axis.
 */
export function wheelFraction(move: WheelMove, boxWidth: number): number | null {
    const delta = Math.abs(move.deltaX) > Math.abs(move.deltaY) ? move.deltaX : move.deltaY;
    if (delta === 0) return null;
    const width = Math.max(1, boxWidth);
    let pixels = delta;
    if (move.deltaMode === DELTA_LINE) pixels = delta * LINE_PIXELS;
    else if (move.deltaMode === DELTA_PAGE) pixels = delta * width;
    return pixels / width;
}

/** Sends at most one scroll at a time; movement that comes meanwhile goes out as one sum. */
export class WheelScroller {
    #pending = 0;
    #sending = false;
    readonly #send: (by: number) => Promise<unknown>;

    constructor(send: (by: number) => Promise<unknown>) {
        this.#send = send;
    }

    get pending(): number {
        return this.#pending;
    }

    async add(fraction: number): Promise<void> {
        this.#pending += fraction;
        if (this.#sending) return;
        this.#sending = true;
        try {
            while (this.#pending !== 0) {
                const by = this.#pending;
                this.#pending = 0;
                await this.#send(by);
            }
        } finally {
            this.#sending = false;
        }
    }
}
