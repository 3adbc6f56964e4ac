// The files screen and the loading screen, drawn from the store. Names and texts from the
// program go in as text nodes.
import { html, nothing, type TemplateResult } from "lit-html";
import { hasFiles } from "./files_flows.js";
import { formatSize } from "./formats.js";
import type { Handlers } from "./page.js";
import type { PageState } from "./page_state.js";
import { progressLines } from "./progress.js";
import { savedCutsLine } from "./screen_texts.js";

interface StepRow {
    n: number;
    title: string;
    detail: TemplateResult | string;
    done: boolean;
    current: boolean;
}

function stepRow(row: StepRow): TemplateResult {
    const classes = ["step", row.done ? "done" : "", row.current ? "current" : ""]
        .filter(Boolean)
        .join(" ");
    return html`<li class=${classes} data-id=${`step-${row.n}`}>
        <span class="step-n">${row.done ? "✓" : String(row.n)}</span>
        <span class="step-title">${row.title}</span>
        <span class="step-detail">${row.detail}</span>
    </li>`;
}

function quickStart(chosen: boolean): TemplateResult {
    const rows: StepRow[] = [
        {
            n: 1,
            title: "Open the recordings",
            detail: html`<kbd>Ctrl+O</kbd> or drop WAV/AIFF files on the window, one per side or one
                for the album; or record one with <kbd>Ctrl+R</kbd>`,
            done: chosen,
            current: !chosen,
        },
        {
            n: 2,
            title: "Find the release",
            detail: "a Discogs release ID or link, a search, a barcode or a catalogue number",
            done: false,
            current: chosen,
        },
        {
            n: 3,
            title: "Review and write",
            detail: "check the cuts on the waveform, play across them, then write FLAC or WAV tracks",
            done: false,
            current: false,
        },
    ];
    return html`<ol class="steps" data-id="quick-start">
        ${rows.map(stepRow)}
    </ol>`;
}

function fileList(state: Readonly<PageState>): TemplateResult {
    const files = state.files!;
    const saved = files.saved_release;
    return html`<div class="title">Recordings</div>
        <table class="files" data-id="files">
            ${files.files.map(
                (file, i) =>
                    html`<tr>
                        <td class="muted">${String(i + 1)}</td>
                        <td>${file.name}</td>
                        <td class="muted num">${formatSize(file.size)}</td>
                    </tr>`,
            )}
        </table>
        ${
            saved !== null
                ? html`<p class="muted" data-id="saved">
                      ${savedCutsLine(files.files.length, saved)}
                  </p>`
                : nothing
        }`;
}

function button(
    id: string,
    label: string,
    key: string,
    onClick: () => void,
    primary = false,
): TemplateResult {
    return html`<button class=${primary ? "primary" : ""} data-id=${id} @click=${onClick}>
        ${label} <kbd>${key}</kbd>
    </button>`;
}

export function drawFiles(state: Readonly<PageState>, handlers: Handlers): TemplateResult {
    const chosen = hasFiles(state.files);
    const call = (name: string) => () => (handlers[name] as (() => void) | undefined)?.();
    const notice = state.info?.notice ?? "";
    return html`<div class="files-screen">
        ${quickStart(chosen)}
        ${
            state.tokenSet === false
                ? html`<div class="em" data-id="token-missing">
                      Discogs needs a personal token before step 2. Add it in Settings
                      (<kbd>Ctrl+,</kbd>).
                  </div>`
                : nothing
        }
        ${
            chosen
                ? fileList(state)
                : html`<div class=${state.dragOver ? "drop over" : "drop"} data-id="drop">
                      Drop recordings here
                  </div>`
        }
        <div class="buttons">
            ${
                chosen
                    ? button("continue", "Continue", "⏎", call("continueToRelease"), true)
                    : nothing
            }
            ${button(
                "open",
                chosen ? "Open others…" : "Open recordings…",
                "Ctrl+O",
                call("openFiles"),
            )}
            ${button("record", "Record a record…", "Ctrl+R", call("recordRecord"))}
            ${chosen ? button("clear", "Clear", "Del", call("clearFiles")) : nothing}
            <span class="spacer"></span>
            ${button("settings", "Settings", "Ctrl+,", call("showSettings"))}
        </div>
        ${notice ? html`<p class="fineprint" data-id="notice">${notice}</p>` : nothing}
    </div>`;
}

export function drawLoading(state: Readonly<PageState>): TemplateResult {
    const progress = state.progress;
    const lines = progressLines(progress);
    const text = progress?.text ?? "";
    return html`<div class="title">${progress?.what ?? ""}…</div>
        ${
            lines.length > 0
                ? html`<ul class="rows" data-id="progress">
                      ${lines.map((line) => html`<li>${line}</li>`)}
                  </ul>`
                : nothing
        }
        ${text ? html`<p data-id="progress-text">${text}</p>` : nothing}
        <p class="muted">Esc cancels</p>`;
}
