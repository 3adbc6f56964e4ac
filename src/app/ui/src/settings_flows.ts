// The settings screen's flows: opening it with fresh settings and devices, editing the draft and
// saving it whole.
import { SCREEN_KEYS } from "./keys.js";
import type { Page } from "./page.js";
import type { InputDeviceDto, Settings } from "./records.js";
import { editedValue } from "./settings_texts.js";
import { failureText } from "./transport.js";

export const SETTINGS_KEYS = [
    { key: "Enter", inInput: true, command: { kind: "save_settings" } },
    { key: "Escape", inInput: true, command: { kind: "back" } },
];

type Outcome<T> = { ok: true; value: T } | { ok: false; text: string };

function outcome<T>(promise: Promise<T>): Promise<Outcome<T>> {
    return promise.then(
        (value) => ({ ok: true, value }),
        (failure) => ({ ok: false, text: failureText(failure) }),
    );
}

export async function showSettings(page: Page): Promise<void> {
    if (page.recordingUnderWay()) {
        page.setStatus("Stop the recording first (⏎).", "error");
        return;
    }
    // The record screen's input is closed here; going back opens it again.
    if (page.state.screen === "record" && page.state.record) await page.api.recordClose();
    page.showScreen("settings");
    const [settings, devices] = await Promise.all([
        outcome(page.api.getSettings()),
        page.api.inputDevices().catch((): InputDeviceDto[] => []),
    ]);
    if (!settings.ok) {
        page.setStatus(settings.text, "error");
        return;
    }
    page.mergeInto("settings", { draft: settings.value, devices });
    page.merge({ tokenSet: settings.value.token_set });
}

export function editSetting(
    page: Page,
    name: string,
    element: Parameters<typeof editedValue>[0],
): void {
    const draft = page.state.settings?.draft;
    if (!draft) return;
    page.mergeInto("settings", { draft: { ...draft, [name]: editedValue(element) } as Settings });
}

export async function saveSettings(page: Page): Promise<void> {
    const draft = page.state.settings?.draft;
    if (!draft) return;
    let reply: Settings;
    try {
        reply = await page.api.saveSettings(draft);
    } catch (failure) {
        page.setStatus(failureText(failure), "error");
        return;
    }
    page.mergeInto("settings", { draft: reply });
    page.merge({ tokenSet: reply.token_set });
    page.setStatus("Saved.");
}

export function installSettingsFlows(page: Page): void {
    SCREEN_KEYS.settings = SETTINGS_KEYS;
    page.actions.set("settings", () => showSettings(page));
    page.actions.set("save_settings", () => saveSettings(page));
    page.handlers.editSetting = (event: Event) => {
        // A choice list reads like an input here: its type is not "checkbox".
        const element = event.target as HTMLInputElement;
        editSetting(page, element.name, {
            type: element.type,
            checked: element.checked === true,
            value: element.value,
            isSwitch: element.getAttribute("role") === "switch",
        });
    };
    page.handlers.saveSettings = (event?: Event) => {
        event?.preventDefault();
        page.dispatch({ kind: "save_settings" });
    };
}
