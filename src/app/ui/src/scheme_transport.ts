// The transport of the real window. The program serves the page on its own scheme; a command is a
// POST of its JSON arguments to "/ipc/{name}" on that origin. The program answers 200 with JSON
// (application/json) or raw bytes (application/octet-stream), or an error status whose body is
// the error text (a JSON string when its type is application/json). Channel messages and shell
// events arrive through the global hooks below, which the program calls from its main loop.
import type { Transport } from "./transport.js";

export const IPC_PATH = "/ipc/";
export const CHANNEL_PREFIX = "__CHANNEL__:";

interface IpcHooks {
    /** Delivers one message of the channel with this id. */
    message(id: number, message: unknown): void;
    /** Delivers one shell event to the page's listeners. */
    event(name: string, payload: unknown): void;
}

declare global {
    interface Window {
        __sondrelIpc?: IpcHooks;
    }
}

async function errorTextOf(response: Response): Promise<string> {
    const body = await response.text();
    if (!(response.headers.get("Content-Type") ?? "").startsWith("application/json")) return body;
    try {
        const parsed: unknown = JSON.parse(body);
        return typeof parsed === "string" ? parsed : body;
    } catch {
        return body;
    }
}

export function schemeTransport(): Transport {
    const channels = new Map<number, (message: unknown) => void>();
    const listeners = new Map<string, Array<(payload: unknown) => void>>();
    let nextChannel = 1;

    window.__sondrelIpc = {
        message(id, message) {
            channels.get(id)?.(message);
        },
        event(name, payload) {
            for (const handler of listeners.get(name) ?? []) handler(payload);
        },
    };

    const invoke = async (command: string, args: Record<string, unknown> = {}) => {
        let response: Response;
        try {
            response = await fetch(IPC_PATH + encodeURIComponent(command), {
                method: "POST",
                headers: { "Content-Type": "application/json" },
                body: JSON.stringify(args),
            });
        } catch (failure) {
            throw failure instanceof Error ? failure.message : String(failure);
        }
        if (!response.ok) throw await errorTextOf(response);
        const type = response.headers.get("Content-Type") ?? "";
        if (type.startsWith("application/octet-stream")) return response.arrayBuffer();
        return response.json() as Promise<unknown>;
    };

    return {
        invoke,
        channel(onMessage) {
            const id = nextChannel++;
            channels.set(id, onMessage);
            return `${CHANNEL_PREFIX}${id}`;
        },
        async listen(event, handler) {
            const list = listeners.get(event) ?? [];
            list.push(handler);
            listeners.set(event, list);
            try {
                await invoke("plugin:event|listen", { event, target: "main" });
            } catch (failure) {
                list.splice(list.indexOf(handler), 1);
                throw failure;
            }
        },
    };
}
