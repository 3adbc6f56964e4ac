// One state record, changed only by merges, drawn at most once per frame however many merges came.

/** Runs the callback once, later (the page passes requestAnimationFrame). */
export type Scheduler = (callback: () => void) => void;

export type Listener<S> = (state: Readonly<S>) => void;

export class Store<S extends object> {
    readonly #state: S;
    readonly #schedule: Scheduler;
    readonly #listeners = new Set<Listener<S>>();
    #pending = false;

    constructor(initial: S, schedule: Scheduler) {
        this.#state = initial;
        this.#schedule = schedule;
    }

    get state(): Readonly<S> {
        return this.#state;
    }

    listen(listener: Listener<S>): void {
        this.#listeners.add(listener);
    }

    /** Replaces each key of the patch whole; the state changes now, the drawing waits a frame. */
    merge(patch: Partial<S>): void {
        Object.assign(this.#state, patch);
        if (this.#pending) return;
        this.#pending = true;
        this.#schedule(() => {
            this.#pending = false;
            this.#notify();
        });
    }

    /**
     * Lays the patch over a copy of one sub-record, so that a sub-record seen earlier stays as it
     * was and can be compared by identity.
     */
    mergeInto<K extends keyof S>(key: K, patch: Partial<NonNullable<S[K]>>): void {
        const current = (this.#state[key] ?? {}) as object;
        this.merge({ [key]: { ...current, ...patch } } as unknown as Partial<S>);
    }

    /** Draws at once, without waiting for a frame (the first drawing at start-up). */
    drawNow(): void {
        this.#notify();
    }

    #notify(): void {
        for (const listener of this.#listeners) listener(this.#state);
    }
}
