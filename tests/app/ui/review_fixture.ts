// A review page on a fake transport, and small review views to feed it.
import type { PageState } from "../../../src/app/ui/src/page_state.js";
import type {
  Playhead,
  ReviewSideDto,
  ReviewTrackDto,
  ReviewView,
} from "../../../src/app/ui/src/records.js";
import { installReviewFlows } from "../../../src/app/ui/src/review_flows.js";
import { installWriteFlows } from "../../../src/app/ui/src/write_flows.js";
import { screenPage } from "./screen_page.js";

export function track(more: Partial<ReviewTrackDto> = {}): ReviewTrackDto {
  return {
    pos: "A1",
    title: "One",
    start_frame: 0,
    length_frames: 44100,
    listed_secs: 1,
    confidence: 90,
    mark: "",
    extra: false,
    selected: false,
    at_end: false,
    ...more,
  };
}

export function side(more: Partial<ReviewSideDto> = {}): ReviewSideDto {
  return {
    name: "A",
    file_name: "side-a.wav",
    file_index: 0,
    rate: 44100,
    frames: 441000,
    start: 44100,
    end: 396900,
    start_flagged: false,
    mapping_flagged: false,
    track_count: 2,
    cuts: [{ frame: 220500, confidence: 0.9, flagged: false, edited: false }],
    tracks: [track({ selected: true }), track({ pos: "A2", title: "Two" })],
    expected_secs: 8,
    notes: [],
    ...more,
  };
}

export function view(more: Partial<ReviewView> = {}): ReviewView {
  return {
    current: 0,
    sides: [
      side(),
      side({ name: "B", file_name: "side-b.wav", file_index: 1 }),
    ],
    dirty: false,
    mode: "normal",
    mapping: null,
    message: null,
    selected: "start",
    selected_index: 0,
    selected_frame: 44100,
    view_from: 0,
    view_to: 441000,
    zoom: 0,
    can_zoom_in: true,
    true_peaks: false,
    attribution: "Data provided by Discogs. https://www.discogs.com/release/1",
    outcome: "continue",
    ...more,
  };
}

/** A page on the review screen with the review and write flows installed. */
export function reviewPage(patch: Partial<PageState> = {}) {
  const made = screenPage({
    screen: "review",
    review: { view: view(), playing: false, notes: [], warnings: [] },
    ...patch,
  });
  const drawn: Array<Playhead | null> = [];
  const changed: ReviewView[] = [];
  let frames = 0;
  const flows = installReviewFlows(made.page, {
    playhead: (position) => drawn.push(position),
    nextFrame: async () => {
      frames++;
    },
    viewChanged: (view) => changed.push(view),
  });
  installWriteFlows(made.page);
  return { ...made, flows, drawn, changed, frames: () => frames };
}
