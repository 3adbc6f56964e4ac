// The render root: header, screen, attribution, legend and status line, drawn with lit-html. Every
// text from the program, a file name or Discogs goes in as a text node, never as markup.
import { html, nothing, type TemplateResult } from "lit-html";
import { hintLegend, type LegendEntry } from "./legend.js";
import { linkRuns } from "./links.js";
import type { Handlers } from "./page.js";
import type { PageState, Screen } from "./page_state.js";
import { statusOf } from "./status.js";

export type Draw = (state: Readonly<PageState>, handlers: Handlers) => TemplateResult;

/** Each screen's drawing; a screen without one draws the "files" screen. */
export const SCREENS: Partial<Record<Screen, Draw>> = {};

/** The review and record screens draw their own headers. */
export const HEADERS: { review: Draw | null; record: Draw | null } = { review: null, record: null };

const TITLES: Partial<Record<Screen, string>> = {
    release: "Release",
    settings: "Settings",
    write: "Write",
};

export function linkify(text: string | null | undefined, handlers: Handlers) {
    return linkRuns(text).map((run) => {
        if (run.url === undefined) return run.text;
        const url = run.url;
        return html`<a href=${url} @click=${(event: Event) => handlers.openLink(url, event)}
            >${run.text}</a
        >`;
    });
}

function pageHeader(state: Readonly<PageState>, handlers: Handlers): TemplateResult {
    if (state.screen === "review" && state.review?.view && HEADERS.review) {
        return HEADERS.review(state, handlers);
    }
    if (state.screen === "record" && HEADERS.record) return HEADERS.record(state, handlers);
    return html`<div class="header" data-id="header">
        <span>${TITLES[state.screen] ?? "Sondrel"}</span>
        <span class="muted">${state.info?.version ?? ""}</span>
    </div>`;
}

function legendEntry(entry: LegendEntry) {
    if (entry.keys.length === 0) return html`<span class="entry">${entry.text}</span>`;
    const keys = entry.keys.map((key, i) => html`${i > 0 ? " " : nothing}<kbd>${key}</kbd>`);
    return html`<span class="entry">${keys} ${entry.text}</span>`;
}

function legend(state: Readonly<PageState>) {
    const { separator, entries } = hintLegend(state);
    return entries.map((entry, i) => {
        const sep = i > 0 ? html`<span class="sep">${separator}</span>` : nothing;
        return html`${sep}${legendEntry(entry)}`;
    });
}

function statusLine(state: Readonly<PageState>, handlers: Handlers): TemplateResult {
    const status = statusOf(state);
    if (!status) return html`<div class="status"></div>`;
    const text = linkify(status.text, handlers);
    return html`<div class="status ${status.kind}" data-id="status">${text}</div>`;
}

export function renderPage(state: Readonly<PageState>, handlers: Handlers): TemplateResult {
    const draw = SCREENS[state.screen] ?? SCREENS.files;
    return html`${pageHeader(state, handlers)}
        <div class="screen" data-id="screen">${draw ? draw(state, handlers) : nothing}</div>
        <div class="attribution" data-id="attribution">${linkify(state.attribution, handlers)}</div>
        <div class="footer" data-id="footer">
            <div class="legend" data-id="legend">${legend(state)}</div>
            ${statusLine(state, handlers)}
        </div>`;
}
