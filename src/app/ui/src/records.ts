// The records the program and the page exchange are declared with the program's own records, and
// program_records.ts holds the types written from those declarations. Here are the page's own:
// the commands its keys make and the playhead pair.
export type * from "./program_records.js";

/** A review action or a page flow's command, named by its kind. */
export interface CommandRecord {
    kind: string;
    step?: number;
    delta?: number;
    to?: number;
    by?: number;
    ms?: number;
    before?: number;
    after?: number;
}

/** Reply of review_playhead while a range plays: [recording index, frame]. */
export type Playhead = [number, number];
