// The settings screen: every key as a field under its own name, grouped, with its default as the
// placeholder and a hint under it. Values go in as properties, so the fields show the draft.
import { html, nothing, type TemplateResult } from "lit-html";
import type { Handlers } from "./page.js";
import type { PageState } from "./page_state.js";
import type { InputDeviceDto, Settings } from "./records.js";
import {
    bitsChoices,
    chosenFormat,
    deviceChoices,
    deviceHint,
    GENERAL_FIELDS,
    isOn,
    rateChoices,
    rateHint,
    SWITCHES,
    tokenPlaceholder,
    withDefault,
    WRITE_FIELDS,
    type Choice,
    type TextField,
} from "./settings_texts.js";

type Edit = (event: Event) => void;

function group(title: string, id: string): TemplateResult {
    return html`<div class="group" data-id=${id}>${title}</div>
        <span></span>`;
}

function textFieldRows(draft: Settings, fields: readonly TextField[], edit: Edit) {
    return fields.map((field) => {
        const fallback = draft.defaults?.[field.key] ?? "";
        return html`<label for=${field.key}>${field.label}</label>
            <input
                id=${field.key}
                name=${field.key}
                .value=${draft[field.key] ?? ""}
                placeholder=${fallback}
                title=${field.hint}
                @input=${edit}
            />
            <div class="hint">${withDefault(field.hint, fallback)}</div>`;
    });
}

function tokenRows(draft: Settings, edit: Edit): TemplateResult {
    const forget = draft.token_set
        ? html`<label class="muted"
              ><input
                  type="checkbox"
                  name="clear_token"
                  .checked=${draft.clear_token === true}
                  @change=${edit}
              />
              forget it</label
          >`
        : nothing;
    return html`<label for="discogs_token">discogs-token</label>
        <span class="token">
            <input
                type="password"
                id="discogs_token"
                name="discogs_token"
                autocomplete="off"
                .value=${draft.discogs_token ?? ""}
                placeholder=${tokenPlaceholder(draft)}
                @input=${edit}
            />
            ${forget}
        </span>
        ${
            draft.token_from_env
                ? html`<div class="hint">SONDREL_DISCOGS_TOKEN is set and overrides this.</div>`
                : nothing
        }`;
}

function formatRow(draft: Settings, edit: Edit): TemplateResult {
    const chosen = chosenFormat(draft);
    const radio = (value: string, text: string) =>
        html`<label
            ><input
                type="radio"
                name="format"
                value=${value}
                .checked=${chosen === value}
                @change=${edit}
            />
            ${text}</label
        >`;
    return html`<label>format</label>
        <span>${radio("flac", "FLAC")} ${radio("wav", "WAV")}</span>
        <div class="hint">
            ${withDefault("What tracks are written as", draft.defaults?.format)}
        </div>`;
}

function loudnessRow(draft: Settings, edit: Edit): TemplateResult {
    const normalizing = isOn(draft, "normalize");
    const switches = SWITCHES.map((s) => {
        const enabled = s.key === "normalize" || normalizing;
        return html`<label class=${enabled ? "" : "muted"}
                ><input
                    type="checkbox"
                    role="switch"
                    name=${s.key}
                    .checked=${isOn(draft, s.key)}
                    ?disabled=${!enabled}
                    @change=${edit}
                />
                ${s.label}</label
            ><br />`;
    });
    return html`<label>loudness</label>
        <span>${switches}</span>
        <div class="hint">What the write screen starts with · default off</div>`;
}

function choiceRow(
    key: "input_device" | "record_rate" | "record_bits",
    chosen: string,
    choices: Choice[],
    hint: string,
    edit: Edit,
): TemplateResult {
    return html`<label for=${key}>${key.replaceAll("_", "-")}</label>
        <select id=${key} name=${key} @change=${edit}>
            ${choices.map(
                (c) =>
                    html`<option value=${c.value} .selected=${c.value === chosen}>
                        ${c.text}
                    </option>`,
            )}
        </select>
        <div class="hint">${hint}</div>`;
}

function recordingRows(draft: Settings, devices: InputDeviceDto[], edit: Edit): TemplateResult {
    const fallback = draft.defaults?.record_dir ?? "";
    return html`${choiceRow(
            "input_device",
            draft.input_device ?? "",
            deviceChoices(draft, devices),
            deviceHint(devices),
            edit,
        )}
        ${choiceRow(
            "record_rate",
            draft.record_rate ?? "",
            rateChoices(draft, devices),
            rateHint(draft, devices),
            edit,
        )}
        ${choiceRow(
            "record_bits",
            draft.record_bits ?? "",
            bitsChoices(draft),
            "24-bit keeps everything the converter gives",
            edit,
        )}
        <label for="record_dir">record-dir</label>
        <input
            id="record_dir"
            name="record_dir"
            .value=${draft.record_dir ?? ""}
            placeholder=${fallback}
            @input=${edit}
        />
        <div class="hint">${withDefault("Where recordings are saved", fallback)}</div>`;
}

export function drawSettings(state: Readonly<PageState>, handlers: Handlers): TemplateResult {
    const draft = state.settings?.draft;
    if (!draft) return html`<p class="muted">Loading settings…</p>`;
    const devices = state.settings?.devices ?? [];
    const edit = handlers["editSetting"] as Edit;
    const save = handlers["saveSettings"] as Edit;
    const info = state.info;
    return html`<form class="form grouped" data-id="settings" @submit=${save}>
            ${group("General", "general-settings")} ${tokenRows(draft, edit)}
            ${textFieldRows(draft, GENERAL_FIELDS, edit)} ${group("Write", "write-settings")}
            ${textFieldRows(draft, WRITE_FIELDS, edit)} ${formatRow(draft, edit)}
            ${loudnessRow(draft, edit)} ${group("Recording", "recording-settings")}
            ${recordingRows(draft, devices, edit)}
            <span></span>
            <span
                ><button type="submit" data-id="save">Save</button>
                <span class="muted">⏎ saves · Esc goes back</span></span
            >
        </form>
        ${
            info
                ? html`<p class="muted">
                      Config file: ${info.config_file}<br />Cache: ${info.cache_dir}
                  </p>`
                : nothing
        }`;
}
