// The records the program sends the page and the arguments the page sends it, field for field
// as the program declares them. Absent values arrive as null, never as a missing field.
// Written from the program's record tables by tools/page_records_ts.cpp; do not edit, write it
// again with `cmake --build build/test --target page_records`. The page_records_in_step test
// fails while this file and the tables differ.

export interface AppInfo {
    version: string;
    config_file: string;
    cache_dir: string;
    notice: string;
}

export interface FileDto {
    path: string;
    name: string;
    size: number;
}

export interface GuessDto {
    text: string;
    from: "file names" | "folder name";
}

export interface FilesState {
    files: FileDto[];
    saved_release: number | null;
    guesses: GuessDto[];
}

export interface RecordingInfo {
    name: string;
    container: "WAV" | "AIFF";
    sample_rate: number;
    channels: number;
    bits: number;
    float: boolean;
    frames: number;
    secs: number;
}

export interface TrackDto {
    position: string;
    title: string;
    artist: string | null;
    duration_secs: number | null;
    source: "discogs" | "musicbrainz" | null;
}

export interface SideDto {
    name: string;
    tracks: number;
    expected_secs: number | null;
}

export interface ReleaseDto {
    id: number;
    url: string;
    artist: string;
    title: string;
    year: number | null;
    country: string | null;
    label: string | null;
    formats: string[];
    line: string;
    tracks: TrackDto[];
    sides: SideDto[];
    has_cover: boolean;
    attribution: string;
}

export type MatchDto =
    | { kind: "scored"; secs_per_side: number | null }
    | { kind: "no_durations" }
    | { kind: "side_count"; sides: number; files: number }
    | { kind: "not_compared" };

export interface CandidateDto {
    id: number;
    url: string;
    title: string;
    year: number | null;
    country: string | null;
    label: string | null;
    format: string;
    match: MatchDto | null;
}

export interface IdentifyResult {
    release: ReleaseDto | null;
    from: string | null;
    durations_note: string | null;
    candidates: CandidateDto[] | null;
    auto: number | null;
    attribution: string;
}

export interface InputDeviceDto {
    id: string;
    name: string;
    direct: boolean | null;
    is_default: boolean;
    rates: number[];
}

export interface SourceDto {
    kind: "release" | "search" | "barcode" | "catno" | "guess";
    text: string;
}

export interface WriteOptions {
    flac: boolean;
    normalize: boolean;
    true_peak: boolean;
    to_24_bit: boolean;
    out_dir: string;
    overwrite: boolean;
}

export interface SettingTexts {
    output_dir: string;
    output_template: string;
    format: string;
    normalize: string;
    true_peak: string;
    to_24_bit: string;
    cache_ttl_hours: string;
    snap_window_secs: string;
    min_confidence: string;
    cut_lead_secs: string;
    input_device: string;
    record_rate: string;
    record_bits: string;
    record_dir: string;
}

export interface Defaults extends SettingTexts {
    record_rates: number[];
}

export interface Settings extends SettingTexts {
    discogs_token: string;
    token_set: boolean;
    token_hint: string;
    token_from_env: boolean;
    clear_token: boolean;
    defaults: Defaults;
}

export interface FormatDto {
    rate: number;
    bits: number;
    channels: number;
}

export interface RecordReady {
    device: string;
    format: FormatDto;
    note: string | null;
    advice: string | null;
    dither: boolean;
    path: string;
    max_secs: number;
    sides: SideDto[];
}

export interface MeterDto {
    peak_db: number[];
    clipped: boolean[];
}

export interface LiveCutDto {
    frame: number;
    predicted: boolean;
}

export interface LiveTrackDto {
    pos: string;
    title: string;
    start_frame: number | null;
    length_frames: number | null;
    listed_secs: number | null;
    found: boolean;
}

export interface LiveSideDto {
    name: string;
    file_index: number;
    start: number | null;
    end: number | null;
    start_flagged: boolean;
    expected_secs: number | null;
    cuts: LiveCutDto[];
    tracks: LiveTrackDto[];
}

export interface SideMarkDto {
    name: string;
    started: boolean;
    ended: boolean;
}

export interface LiveViewDto {
    rate: number;
    current: number;
    waiting: boolean;
    finished: boolean;
    flip_from: string | null;
    view_from: number;
    view_to: number;
    recorded_frames: number;
    side: LiveSideDto;
    sides: SideMarkDto[];
}

export interface RecordStatus {
    recording: boolean;
    secs: number;
    bytes: number;
    overrun_secs: number;
    dropouts: number;
    clipped_samples: number;
    meter: MeterDto;
    live: LiveViewDto | null;
    countdown: number | null;
    must_stop: string | null;
}

export type Progress =
    | { step: "reading"; file: number; of: number; name: string; fraction: number | null }
    | { step: "searching"; what: string }
    | { step: "fetching"; n: number; of: number }
    | { step: "filling_durations" }
    | { step: "measuring" }
    | { step: "writing"; track: number; of: number; name: string }
    | { step: "waiting"; reason: "rate_limit" | "failed"; secs: number };

export interface ReviewCutDto {
    frame: number;
    confidence: number;
    flagged: boolean;
    edited: boolean;
}

export interface ReviewTrackDto {
    pos: string;
    title: string;
    start_frame: number | null;
    length_frames: number | null;
    listed_secs: number | null;
    confidence: number | null;
    mark: string;
    extra: boolean;
    selected: boolean;
    at_end: boolean;
}

export interface ReviewSideDto {
    name: string;
    file_name: string;
    file_index: number;
    rate: number;
    frames: number;
    start: number;
    end: number;
    start_flagged: boolean;
    mapping_flagged: boolean;
    track_count: number;
    cuts: ReviewCutDto[];
    tracks: ReviewTrackDto[];
    expected_secs: number | null;
    notes: string[];
}

export interface MappingDto {
    cursor: number;
    marked: number | null;
}

export interface ReviewView {
    current: number;
    sides: ReviewSideDto[];
    dirty: boolean;
    mode: "normal" | "confirm_quit" | "mapping";
    mapping: MappingDto | null;
    message: string | null;
    selected: "start" | "cut" | "end";
    selected_index: number;
    selected_frame: number;
    view_from: number;
    view_to: number;
    zoom: number;
    can_zoom_in: boolean;
    true_peaks: boolean;
    attribution: string;
    outcome: "continue" | "write" | "quit";
}

export interface AnalyzeResult {
    notes: string[];
    warnings: string[];
    missing_sides: number;
    review: ReviewView;
}

export interface WriteDefaults {
    out_dir: string;
    template: string;
    tracks: number;
    flac: boolean;
    normalize: boolean;
    true_peak: boolean;
    to_24_bit: boolean;
}

export interface WrittenTrackDto {
    path: string;
    position: string;
    title: string;
    flagged: boolean;
    hidden: boolean;
}

export interface WriteSummary {
    release_line: string;
    tracks: WrittenTrackDto[];
    covers: string[];
    formats: string[];
    normalized: string | null;
    dither: string | null;
    cover: string | null;
    warnings: string[];
    need_review: string[];
    missing_sides: number;
    attribution: string;
}
