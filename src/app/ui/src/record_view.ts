// The record screen: its panel by stage, its header with the level meters, and the live panel
// (waveform box, ruler and the side's track table).
import { html, nothing, type TemplateResult } from "lit-html";
import { formatDuration, formatTime } from "./formats.js";
import type { Handlers } from "./page.js";
import type { PageState } from "./page_state.js";
import { meterModels, type MeterModel } from "./meters.js";
import {
    readyFormatText,
    readySideLine,
    recordingTitle,
    roomText,
    sidePhrase,
} from "./record_texts.js";
import type { LiveTrackDto, LiveViewDto, RecordReady, RecordStatus } from "./records.js";

function meter(model: MeterModel, index: number): TemplateResult {
    const cells = model.cells.map(
        (state) => html`<span class="cell ${state}">${state === "off" ? "▯" : "▮"}</span>`,
    );
    const clip = model.clipped ? html` <span class="bad">CLIP</span>` : nothing;
    // The meters keep their blanks: every space between the parts shows.
    // prettier-ignore
    return html`<span class="meter${model.clipped ? " clipped" : ""}" data-id="meter-${index}">${model.label} ${cells} <span class="db">${model.readout}</span>${clip}</span>`;
}

export function levelMeters(status: RecordStatus | null | undefined, channels: number) {
    const meters = meterModels(status, channels).map(meter);
    // prettier-ignore
    return html`<span class="meters" data-id="meters">${meters}</span>`;
}

export function drawRecordHeader(state: Readonly<PageState>): TemplateResult {
    const record = state.record;
    const stage = record?.stage ?? "opening";
    const status = record?.status;
    const ready = record?.ready;
    const headerClass = stage === "recording" ? "header recording" : "header";
    if (stage === "ready" || !status?.live) {
        const line = state.release?.found?.line ?? "";
        return html`<div class=${headerClass} data-id="header">
            <span class="head-title">Record · ${line}</span>
            ${ready ? levelMeters(status, ready.format.channels) : nothing}
        </div>`;
    }
    return html`<div class=${headerClass} data-id="header">
        <span class="head-title" data-id="recording-side">${recordingTitle(status)}</span>
        ${levelMeters(status, ready?.format.channels ?? 2)}
    </div>`;
}

function readyPanel(ready: RecordReady): TemplateResult {
    const first = ready.sides[0]?.name ?? "";
    return html`<div class="title">Ready to record</div>
        <div class="form" data-id="ready">
            <label>input</label><span data-id="device">${ready.device}</span> <label>format</label
            ><span data-id="format">${readyFormatText(ready)}</span>
            ${
                ready.note
                    ? html`<span></span><span class="em" data-id="format-note">${ready.note}</span>`
                    : nothing
            }
            <label>file</label><span data-id="path">${ready.path}</span> <label>room</label
            ><span class="muted">${roomText(ready.max_secs)}</span>
        </div>
        ${ready.advice ? html`<p class="muted" data-id="advice">${ready.advice}</p>` : nothing}
        <p class="muted" data-id="sides">
            ${ready.sides.map(
                (side, i) => html`${i > 0 ? html`<br />` : nothing}${readySideLine(side)}`,
            )}
        </p>
        <p>
            Set the gain so the loudest part peaks around −6 dB. Then press <kbd>⏎</kbd> and drop
            the needle on ${sidePhrase(first)}.
        </p>
        <p>Flip when a side ends; recording stops by itself after the last side.</p>`;
}

function failedPanel(error: string): TemplateResult {
    return html`<div class="title">Can't record</div>
        <p class="bad" data-id="record-error">${error}</p>
        <p class="muted">
            Change the input device or the recordings folder in Settings (<kbd>Ctrl+,</kbd>), then
            press <kbd>⏎</kbd> to try again.
        </p>`;
}

function trackRow(track: LiveTrackDto, rate: number): TemplateResult {
    const known = track.start_frame !== null;
    const mark = !known ? " " : track.found ? "✓" : "~";
    const start = known ? formatTime(track.start_frame! / rate) : "–";
    const length = track.length_frames !== null ? formatTime(track.length_frames / rate) : "–";
    const listed = track.listed_secs !== null ? formatDuration(track.listed_secs) : "";
    return html`<tr class=${track.found ? "" : "predicted"}>
        <td>${mark}</td>
        <td>${track.pos}</td>
        <td class="title" title=${track.title}>${track.title}</td>
        <td class="num">${start}</td>
        <td class="num">${length}</td>
        <td class="num">${listed}</td>
    </tr>`;
}

export function recordLiveView(live: LiveViewDto | null | undefined): TemplateResult {
    if (!live) return html`<p class="muted">Starting…</p>`;
    return html`<div class="wave" data-id="wave">
            <canvas data-id="wave-canvas"></canvas><canvas data-id="wave-overlay"></canvas>
        </div>
        <div class="ruler">
            <span class="muted">${formatTime(live.view_from / live.rate)}</span>
            <span class="muted">${formatTime(live.view_to / live.rate)}</span>
        </div>
        <div class="tracks-box" data-id="tracks-box">
            <table class="tracks review-tracks" data-id="tracks">
                <tr>
                    <th></th>
                    <th>Pos</th>
                    <th class="title">Title</th>
                    <th class="num">Start</th>
                    <th class="num">Length</th>
                    <th class="num">Listed</th>
                </tr>
                ${live.side.tracks.map((track) => trackRow(track, live.rate))}
            </table>
        </div>`;
}

export function drawRecord(state: Readonly<PageState>, _handlers: Handlers): TemplateResult {
    const record = state.record;
    switch (record?.stage ?? "opening") {
        case "failed":
            return failedPanel(record?.error ?? "");
        case "ready":
            return record?.ready ? readyPanel(record.ready) : html``;
        case "stopping":
            return html`<p class="muted">Finishing the recording…</p>`;
        case "starting":
        case "recording":
        case "confirm_discard":
            return recordLiveView(record?.status?.live);
        default:
            return html`<p class="muted">Opening the input device…</p>`;
    }
}
