// The write screen: the options form before writing, the summary after.
import { html, nothing, type TemplateResult } from "lit-html";
import type { Handlers } from "./page.js";
import type { PageState } from "./page_state.js";
import type { WriteDefaults, WriteOptions, WriteSummary, WrittenTrackDto } from "./records.js";
import { INITIAL_WRITE_OPTIONS } from "./write_flows.js";

function plural(count: number, word: string): string {
    return `${count} ${word}${count === 1 ? "" : "s"}`;
}

export function writeTitle(defaults: WriteDefaults | null | undefined): string {
    return `Write ${defaults ? plural(defaults.tracks, "track") : "the tracks"}`;
}

type Call = (name: string, ...args: unknown[]) => void;

function caller(handlers: Handlers): Call {
    return (name, ...args) =>
        (handlers[name] as ((...a: unknown[]) => void) | undefined)?.(...args);
}

function checkBox(
    call: Call,
    options: WriteOptions,
    name: "normalize" | "true_peak" | "to_24_bit" | "overwrite",
    text: string,
    disabled = false,
): TemplateResult {
    const tick = (event: Event) =>
        call("editWriteOption", name, (event.target as HTMLInputElement).checked);
    return html`<label class=${disabled ? "muted" : ""}
        ><input
            type="checkbox"
            name=${name}
            .checked=${options[name]}
            ?disabled=${disabled}
            @change=${tick}
        />${text}</label
    >`;
}

function optionsView(state: Readonly<PageState>, handlers: Handlers): TemplateResult {
    const write = state.write;
    const options = write?.options ?? INITIAL_WRITE_OPTIONS;
    const defaults = write?.defaults ?? null;
    const call = caller(handlers);
    const submit = (event: Event) => call("writeTracks", event);
    const format = (flac: boolean, text: string) =>
        html`<label
            ><input
                type="radio"
                name="format"
                value=${flac ? "flac" : "wav"}
                .checked=${options.flac === flac}
                @change=${() => call("chooseFormat", flac)}
            />${text}</label
        >`;
    const loudnessOff = !options.normalize;
    return html`<div class="title" data-id="write-title">${writeTitle(defaults)}</div>
        <form class="form" data-id="write-options" @submit=${submit}>
            <label>format</label>
            <div>${format(true, "FLAC")} ${format(false, "WAV")}</div>
            <label>loudness</label>
            <div>
                <div>${checkBox(call, options, "normalize", "normalize the album to −1 dBFS")}</div>
                <div>
                    ${checkBox(
                        call,
                        options,
                        "true_peak",
                        "measure the true peak between samples",
                        loudnessOff,
                    )}
                </div>
                <div>
                    ${checkBox(
                        call,
                        options,
                        "to_24_bit",
                        "write 16-bit sources as 24-bit when a gain is applied",
                        loudnessOff,
                    )}
                </div>
            </div>
            <label for="out_dir">write to</label>
            <input
                id="out_dir"
                name="out_dir"
                type="text"
                .value=${options.out_dir}
                placeholder=${defaults?.out_dir ?? ""}
                @input=${(event: Event) =>
                    call("editWriteOption", "out_dir", (event.target as HTMLInputElement).value)}
            />
            <div class="hint" data-id="template">then ${defaults?.template ?? ""}</div>
            <label>existing files</label>
            <div>${checkBox(call, options, "overwrite", "overwrite them")}</div>
            <span></span>
            <div>
                <button type="submit" class="primary" data-id="write">Write ⏎</button>
                <span class="muted">Esc goes back to the review</span>
            </div>
        </form>`;
}

function writtenRow(track: WrittenTrackDto): string {
    return `  ${track.path}${track.flagged ? " !" : ""}`;
}

function needReviewHeading(summary: WriteSummary): string {
    return `${summary.need_review.length} track(s) need review (cuts marked !):`;
}

function summaryView(summary: WriteSummary): TemplateResult {
    const lines = [summary.normalized, summary.dither, summary.cover].filter(
        (line): line is string => !!line,
    );
    const count = summary.tracks.length;
    return html`<div class="title" data-id="summary-line">${summary.release_line}</div>
        <p>Wrote ${count} track${count === 1 ? "" : "s"}:</p>
        <ul class="rows" data-id="written">
            ${summary.tracks.map(
                (track) =>
                    html`<li class=${track.flagged ? "flagged" : ""}>${writtenRow(track)}</li>`,
            )}
            ${summary.covers.map((cover) => html`<li>${`  ${cover}`}</li>`)}
        </ul>
        <p data-id="format">Format: ${summary.formats.join("; ")}</p>
        ${lines.map((line) => html`<p>${line}</p>`)}
        ${
            summary.warnings.length > 0
                ? html`<p class="bad">Warnings</p>
                      <ul class="rows" data-id="warnings">
                          ${summary.warnings.map((warning) => html`<li>${`  - ${warning}`}</li>`)}
                      </ul>`
                : nothing
        }
        ${
            summary.need_review.length > 0
                ? html`<p class="bad" data-id="need-review">${needReviewHeading(summary)}</p>
                      <ul class="rows">
                          ${summary.need_review.map((entry) => html`<li>${`  ${entry}`}</li>`)}
                      </ul>`
                : nothing
        }
        <p class="muted">⏎ starts over with other recordings</p>`;
}

export function drawWrite(state: Readonly<PageState>, handlers: Handlers): TemplateResult {
    const summary = state.write?.summary;
    return summary ? summaryView(summary) : optionsView(state, handlers);
}
