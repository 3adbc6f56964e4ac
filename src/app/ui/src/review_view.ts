// The review screen drawn from the latest view: its header, the waveform box, the ruler, the side's
// track table and the mapping view. The canvases are drawn by the waveform drawer after rendering.
import { html, nothing, type TemplateResult } from "lit-html";
import type { Handlers } from "./page.js";
import type { PageState } from "./page_state.js";
import type { ReviewTrackDto, ReviewView } from "./records.js";
import {
    currentSide,
    cursorCell,
    headerLine,
    MAPPING_HINT,
    mappingRows,
    rulerLayout,
    trackNumbers,
    zoomText,
} from "./review_texts.js";

export function drawReviewHeader(state: Readonly<PageState>): TemplateResult {
    const view = state.review!.view!;
    const notes = currentSide(view)?.notes ?? [];
    return html`<div class="header" data-id="header">
        <span>${headerLine(view)}</span>
        <span class="notes" data-id="notes">${notes.join(" · ")}</span>
        <span class="zoom muted" data-id="zoom">${zoomText(view)}</span>
    </div>`;
}

function ruler(view: ReviewView, rate: number): TemplateResult {
    const layout = rulerLayout(view, rate);
    const hidden = (hide: boolean) => (hide ? "visibility: hidden" : "");
    return html`<div class="ruler">
        <span class="muted" style=${hidden(layout.hideFrom)}>${layout.from}</span>
        <span
            class="em marker-label"
            data-id="marker-time"
            style=${`${layout.edge}: ${layout.percent}%`}
            >${layout.marker}</span
        >
        <span class="muted" style=${hidden(layout.hideTo)}>${layout.to}</span>
    </div>`;
}

function trackRow(row: ReviewTrackDto, rate: number): TemplateResult {
    const classes = [row.selected ? "cursor" : "", row.extra ? "flagged" : ""]
        .filter(Boolean)
        .join(" ");
    const [start, length, listed, confidence] = trackNumbers(row, rate);
    return html`<tr class=${classes}>
        <td data-id="cursor">${cursorCell(row)}</td>
        <td>${row.pos}</td>
        <td class="title" title=${row.title}>${row.title}</td>
        <td class="num">${start}</td>
        <td class="num">${length}</td>
        <td class="num">${listed}</td>
        <td class="num">${confidence}</td>
    </tr>`;
}

function trackTable(view: ReviewView): TemplateResult {
    const side = currentSide(view);
    const rate = side?.rate ?? 1;
    return html`<div class="tracks-box" data-id="tracks-box">
        <table class="tracks review-tracks" data-id="tracks">
            <thead>
                <tr>
                    <th></th>
                    <th>Pos</th>
                    <th class="title">Title</th>
                    <th class="num">Start</th>
                    <th class="num">Length</th>
                    <th class="num">Listed</th>
                    <th class="num">Conf</th>
                </tr>
            </thead>
            <tbody>
                ${(side?.tracks ?? []).map((row) => trackRow(row, rate))}
            </tbody>
        </table>
    </div>`;
}

export function mappingPopup(view: ReviewView): TemplateResult {
    const cursor = view.mapping?.cursor ?? -1;
    const rows = mappingRows(view).map(
        (row, i) => html`<li class=${i === cursor ? "cursor" : ""}>${row}</li>`,
    );
    // The box keeps white space, so no blanks stand between its elements.
    // prettier-ignore
    return html`<div class="popup" data-id="mapping"><div class="popup-title">Sides and recordings</div><ul class="rows">${rows}</ul><div class="muted">${MAPPING_HINT}</div></div>`;
}

export function drawReview(state: Readonly<PageState>, handlers: Handlers): TemplateResult {
    const view = state.review?.view;
    if (!view) return html`<p class="muted">Analyzing…</p>`;
    const rate = currentSide(view)?.rate ?? 1;
    // Not passive, so that the wheel may keep the page itself from scrolling.
    const wheel = {
        handleEvent: (event: WheelEvent) => handlers.scrollWave?.(event as never),
        passive: false,
    };
    return html`<div class="wave" data-id="wave" @wheel=${wheel}>
            <canvas data-id="wave-canvas"></canvas>
            <canvas data-id="wave-overlay"></canvas>
        </div>
        ${ruler(view, rate)} ${trackTable(view)}
        ${view.mode === "mapping" ? mappingPopup(view) : nothing}`;
}
