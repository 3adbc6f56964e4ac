// Reads what the key matching needs from a browser key event.
import type { KeyPress } from "./keys.js";

export function keyPressOf(event: KeyboardEvent): KeyPress {
    const target = event.target as { tagName?: unknown } | null;
    return {
        key: event.key,
        code: event.code,
        ctrlKey: event.ctrlKey,
        metaKey: event.metaKey,
        shiftKey: event.shiftKey,
        repeat: event.repeat,
        targetTag: typeof target?.tagName === "string" ? target.tagName : "",
    };
}
