// The page's one road to the program and the window shell. The page holds exactly one transport;
// tests put a fake in its place.

export interface Transport {
    /**
     * Calls a program command by name, or a shell command as "plugin:{group}|{command}", with one
     * object of arguments. Resolves with the decoded JSON reply, or an ArrayBuffer for a reply of
     * raw bytes; rejects with the error text that the program or the shell answered.
     */
    invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
    /**
     * Makes a message channel for one call. The returned reference goes into that call's
     * arguments; each message sent on it reaches onMessage, in the order it was sent.
     */
    channel(onMessage: (message: unknown) => void): unknown;
    /** Subscribes to one of the shell's events of the page's own view. */
    listen(event: string, handler: (payload: unknown) => void): Promise<void>;
}

let current: Transport | null = null;

export function setTransport(transport: Transport): void {
    current = transport;
}

export function transport(): Transport {
    if (current === null) throw new Error("no transport set");
    return current;
}

/** The text of a failure, whatever was thrown or rejected. */
export function failureText(failure: unknown): string {
    if (typeof failure === "string") return failure;
    if (failure instanceof Error) return failure.message;
    return String(failure);
}
