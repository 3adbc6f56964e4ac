// The release screen's three stages, drawn from the store. Titles, names and addresses from
// Discogs go in as text nodes; addresses become links that open in the user's browser.
import { html, nothing, type TemplateResult } from "lit-html";
import { formatDuration } from "./formats.js";
import type { Handlers } from "./page.js";
import type { PageState } from "./page_state.js";
import type { ReleaseDto } from "./records.js";
import {
    candidateLines,
    candidatesTitle,
    formatsLine,
    recordingLine,
    sideLine,
    SOURCE_KINDS,
    wayOn,
} from "./screen_texts.js";
import { linkify } from "./view.js";

type Edit = (name: "kind" | "text", value: string) => void;

function guessHint(state: Readonly<PageState>): TemplateResult {
    const guesses = state.files?.guesses ?? [];
    if (guesses.length === 0)
        return html`<div class="hint">Nothing in the names to search for.</div>`;
    return html`<div class="hint">
        Will search
        ${guesses.map((guess) => html`<span class="em">“${guess.text}”</span> (${guess.from}) `)}
    </div>`;
}

function sourceStage(state: Readonly<PageState>, handlers: Handlers): TemplateResult {
    const release = state.release ?? {};
    const source = release.source ?? { kind: "search", text: "" };
    const forRecording = release.forRecording === true;
    const edit = handlers["editSource"] as Edit;
    const submit = handlers["findRelease"] as (event: Event) => void;
    const kinds = SOURCE_KINDS.filter((k) => !(forRecording && k.kind === "guess"));
    const label = SOURCE_KINDS.find((k) => k.kind === source.kind)?.label ?? "";
    const recordings = !forRecording ? state.recordings : null;
    return html`<div class="title">
            ${forRecording ? "Which record are you recording?" : "Which release is this?"}
        </div>
        <form class="form source" data-id="source" @submit=${submit}>
            <label for="kind">find by</label>
            <select
                id="kind"
                name="kind"
                @change=${(e: Event) => edit("kind", (e.target as HTMLSelectElement).value)}
            >
                ${kinds.map(
                    (k) =>
                        html`<option value=${k.kind} ?selected=${k.kind === source.kind}>
                            ${k.label}
                        </option>`,
                )}
            </select>
            ${
                source.kind === "guess"
                    ? html`<span></span>${guessHint(state)}`
                    : html`<label for="text">${label}</label>
                          <input
                              id="text"
                              name="text"
                              autofocus
                              .value=${source.text}
                              @input=${(e: Event) => edit("text", (e.target as HTMLInputElement).value)}
                          />`
            }
            <span></span>
            <button type="submit" data-id="find">Find ⏎</button>
        </form>
        ${
            recordings
                ? html`<p class="muted" data-id="recordings">
                      ${recordings.map((r, i) => html`${i > 0 ? html`<br />` : nothing}${recordingLine(r)}`)}
                  </p>`
                : nothing
        }`;
}

function candidatesStage(state: Readonly<PageState>, handlers: Handlers): TemplateResult {
    const release = state.release!;
    const candidates = release.candidates ?? [];
    const cursor = release.cursor ?? 0;
    const click = handlers["clickCandidate"] as (index: number) => void;
    const lines = candidateLines(candidates, cursor);
    const url = candidates[cursor]?.url ?? "";
    return html`<div class="title">${candidatesTitle(candidates.length)}</div>
        <ul class="rows" data-id="candidates">
            ${lines.map(
                (line, i) =>
                    // Rows keep their blanks: the match texts are padded to one width.
                    // prettier-ignore
                    html`<li class=${i === cursor ? "cursor" : ""} data-index=${String(i)} @click=${() => click(i)}>${line}</li>`,
            )}
        </ul>
        <p class="muted" data-id="candidate-url">${linkify(url, handlers)}</p>`;
}

function trackRows(found: ReleaseDto): TemplateResult[] {
    return found.tracks.map((track) => {
        const who = track.artist ? `${track.artist} – ` : "";
        const listed = track.duration_secs !== null ? formatDuration(track.duration_secs) : "–";
        return html`<tr>
            <td>${track.position}</td>
            <td>${who}${track.title}</td>
            <td class="num">
                ${listed}${
                    track.source === "musicbrainz" ? html` <span class="muted">MB</span>` : nothing
                }
            </td>
        </tr>`;
    });
}

function foundStage(state: Readonly<PageState>): TemplateResult {
    const found = state.release!.found!;
    return html`<div class="title" data-id="release-line">${found.line}</div>
        <div class="muted">${formatsLine(found.formats, found.has_cover)}</div>
        <table class="tracks" data-id="tracks">
            <tr>
                <th>Pos</th>
                <th>Title</th>
                <th class="num">Listed</th>
            </tr>
            ${trackRows(found)}
        </table>
        <p class="muted" data-id="sides">
            ${found.sides.map(
                (side, i) => html`${i > 0 ? html`<br />` : nothing}${sideLine(side)}`,
            )}
        </p>
        <p>${wayOn(state)}</p>`;
}

export function drawRelease(state: Readonly<PageState>, handlers: Handlers): TemplateResult {
    const stage = state.release?.stage ?? "source";
    if (stage === "candidates") return candidatesStage(state, handlers);
    if (stage === "found" && state.release?.found) return foundStage(state);
    return sourceStage(state, handlers);
}
