// Web addresses inside texts from the program, Discogs or the page, cut into plain runs and links.

export interface TextRun {
    text: string;
    /** Set when the run is an address to open in the user's browser. */
    url?: string;
}

const ADDRESS = /https:\/\/[^\s<>"']*/gu;
// Sentence punctuation after an address belongs to the sentence, not to the address.
const TRAILING = /[.,;:!?)\]]+$/u;

/** The text as runs: none for an empty text, one plain run for a text without an address. */
export function linkRuns(text: string | null | undefined): TextRun[] {
    if (!text) return [];
    const runs: TextRun[] = [];
    let plainFrom = 0;
    for (const match of text.matchAll(ADDRESS)) {
        const start = match.index ?? 0;
        const url = match[0].replace(TRAILING, "");
        if (start > plainFrom) runs.push({ text: text.slice(plainFrom, start) });
        runs.push({ text: url, url });
        plainFrom = start + url.length;
    }
    if (plainFrom < text.length) runs.push({ text: text.slice(plainFrom) });
    return runs;
}
