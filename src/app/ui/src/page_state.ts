// The page's one state record. Each screen owns its sub-record; the fields listed here are the
// ones the frame itself reads, and each screen's module widens its own record.
import type { AppInfo, FilesState, RecordingInfo, Settings } from "./records.js";
import type { InputDeviceDto, SourceDto, CandidateDto, ReleaseDto } from "./records.js";
import type { ReviewView, WriteDefaults, WriteOptions, WriteSummary } from "./records.js";
import type { RecordReady, RecordStatus } from "./records.js";

export type Screen = "files" | "loading" | "release" | "review" | "record" | "settings" | "write";

export type StatusKind = "note" | "error" | "confirm" | "playing" | "recording";

export interface Status {
    text: string;
    kind: StatusKind;
}

export interface SettingsRecord {
    draft: Settings | null;
    devices: InputDeviceDto[];
}

export interface ProgressRecord {
    what: string;
    steps: Record<number, { name: string; fraction: number }>;
    text: string;
}

export interface ReleaseRecord {
    stage: "source" | "candidates" | "found";
    source: SourceDto;
    candidates: CandidateDto[] | null;
    cursor: number;
    found: ReleaseDto | null;
    auto: number | null;
    from: string | null;
    forRecording: boolean;
}

export interface ReviewRecord {
    view: ReviewView | null;
    playing: boolean;
    notes: string[];
    warnings: string[];
}

export interface WriteRecord {
    options: WriteOptions;
    defaults: WriteDefaults | null;
    summary: WriteSummary | null;
    formatChosen: boolean;
    loudnessChosen: boolean;
}

export type RecordStage =
    "opening" | "failed" | "ready" | "starting" | "recording" | "confirm_discard" | "stopping";

export interface RecordRecord {
    stage: RecordStage;
    ready: RecordReady | null;
    status: RecordStatus | null;
    error: string | null;
    alertUntil: number;
    clips: number;
    overruns: number;
    dropouts: number;
}

export interface PageState {
    screen: Screen;
    info: AppInfo | null;
    settings: Partial<SettingsRecord> | null;
    files: FilesState | null;
    recordings: RecordingInfo[] | null;
    dragOver: boolean;
    status: Status | null;
    progress: Partial<ProgressRecord> | null;
    release: Partial<ReleaseRecord> | null;
    review: Partial<ReviewRecord> | null;
    write: Partial<WriteRecord> | null;
    record: Partial<RecordRecord> | null;
    attribution: string;
    tokenSet: boolean | null;
    /** Milliseconds since the epoch of the last status change; absent until the first. */
    statusAt?: number;
    /** The text size in force; absent counts as 1. */
    zoom?: number;
}

export function initialPageState(): PageState {
    return {
        screen: "files",
        info: null,
        settings: null,
        files: null,
        recordings: null,
        dragOver: false,
        status: null,
        progress: null,
        release: null,
        review: null,
        write: null,
        record: null,
        attribution: "",
        tokenSet: null,
    };
}
