// What the settings screen shows of the settings record and the device list: field tables,
// hints, switch states and the entries of the three choice lists.
import { formatRate } from "./formats.js";
import type { InputDeviceDto, Settings, SettingTexts } from "./records.js";

export interface TextField {
    key: keyof SettingTexts;
    label: string;
    hint: string;
}

export const GENERAL_FIELDS: readonly TextField[] = [
    {
        key: "cache_ttl_hours",
        label: "cache-ttl-hours",
        hint: "Hours to keep Discogs answers (at most 6)",
    },
    { key: "snap_window_secs", label: "snap-window-secs", hint: "How far a cut may snap to a gap" },
    {
        key: "min_confidence",
        label: "min-confidence",
        hint: "Cuts below this confidence are flagged",
    },
    {
        key: "cut_lead_secs",
        label: "cut-lead-secs",
        hint: "Seconds before the music each cut goes",
    },
];

export const WRITE_FIELDS: readonly TextField[] = [
    { key: "output_dir", label: "output-dir", hint: "Where tracks are written" },
    { key: "output_template", label: "output-template", hint: "Path template under it" },
];

export const SWITCHES = [
    { key: "normalize", label: "normalize the album to −1 dBFS" },
    { key: "true_peak", label: "measure the true peak between samples" },
    { key: "to_24_bit", label: "write 16-bit sources as 24-bit when a gain is applied" },
] as const;

export type SwitchKey = (typeof SWITCHES)[number]["key"];

/** Where Discogs users make a personal access token. */
export const TOKEN_PAGE = "https://www.discogs.com/settings/developers";

export function withDefault(hint: string, fallback: string | undefined): string {
    return fallback ? `${hint} · default ${fallback}` : hint;
}

export function tokenPlaceholder(draft: Settings): string {
    return draft.token_set ? `set (${draft.token_hint}); type to replace` : `from ${TOKEN_PAGE}`;
}

/** A switch is on by its own value, else by its default. */
export function isOn(draft: Settings, key: SwitchKey): boolean {
    return (draft[key] || draft.defaults?.[key]) === "on";
}

export function chosenFormat(draft: Settings): string {
    return draft.format || draft.defaults?.format || "flac";
}

export function firstLine(text: string): string {
    return text.split(/\r?\n/, 1)[0] ?? "";
}

export function deviceText(device: InputDeviceDto): string {
    let text = firstLine(device.name);
    if (device.direct === true) text += " · bit-exact";
    else if (device.direct === false) text += " · through the sound server";
    if (device.is_default) text += " (system default)";
    return text;
}

/** The device the settings name, or the system's default one when they name none. */
export function configuredDevice(
    draft: Settings,
    devices: readonly InputDeviceDto[],
): InputDeviceDto | null {
    const named = draft.input_device ?? "";
    if (named === "") return devices.find((d) => d.is_default) ?? null;
    return devices.find((d) => d.id === named || d.name === named) ?? null;
}

export interface Choice {
    value: string;
    text: string;
}

export function deviceChoices(draft: Settings, devices: readonly InputDeviceDto[]): Choice[] {
    const named = draft.input_device ?? "";
    const configured = configuredDevice(draft, devices);
    const systemDefault = devices.find((d) => d.is_default);
    const choices: Choice[] = [
        {
            value: "",
            text: `the system default${systemDefault ? `: ${firstLine(systemDefault.name)}` : ""}`,
        },
    ];
    for (const device of devices) {
        // A device named by its name keeps that name, so that it shows as chosen.
        const value = named !== "" && device === configured ? named : device.id;
        choices.push({ value, text: deviceText(device) });
    }
    if (named !== "" && configured === null) {
        choices.push({ value: named, text: `${named} (not connected)` });
    }
    return choices;
}

export function deviceHint(devices: readonly InputDeviceDto[]): string {
    return devices.some((d) => d.direct === true)
        ? "What to record from. A bit-exact device hands over the converter's samples untouched."
        : "What to record from";
}

export function rateChoices(draft: Settings, devices: readonly InputDeviceDto[]): Choice[] {
    const configured = configuredDevice(draft, devices);
    const rates = configured?.rates.length
        ? configured.rates
        : (draft.defaults?.record_rates ?? []);
    return [
        { value: "", text: `${formatRate(Number(draft.defaults?.record_rate))} (default)` },
        ...rates.map((rate) => ({ value: String(rate), text: formatRate(rate) })),
    ];
}

export function rateHint(draft: Settings, devices: readonly InputDeviceDto[]): string {
    const configured = configuredDevice(draft, devices);
    return configured
        ? `The rates ${firstLine(configured.name)} takes`
        : "Sample rate of recordings";
}

export function bitsChoices(draft: Settings): Choice[] {
    return [
        { value: "", text: `${draft.defaults?.record_bits ?? ""}-bit (default)` },
        { value: "24", text: "24-bit" },
        { value: "16", text: "16-bit (dithered from deeper samples)" },
    ];
}

/** What an edited element writes into the draft. */
export function editedValue(element: {
    type: string;
    checked: boolean;
    value: string;
    isSwitch: boolean;
}): string | boolean {
    if (element.type === "checkbox") {
        if (element.isSwitch) return element.checked ? "on" : "off";
        return element.checked;
    }
    return element.value;
}
