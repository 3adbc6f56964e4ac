// The command API: every program command and shell call the page makes, by name and argument key.
import type {
    AnalyzeResult,
    AppInfo,
    CommandRecord,
    FilesState,
    IdentifyResult,
    InputDeviceDto,
    Playhead,
    Progress,
    RecordingInfo,
    ReviewView,
    RecordReady,
    RecordStatus,
    Settings,
    SourceDto,
    WriteDefaults,
    WriteOptions,
    WriteSummary,
} from "./records.js";
import type { Transport } from "./transport.js";

export type ProgressCallback = (message: Progress) => void;

/** The shell's drag-and-drop events of the page's view. */
export const DRAG_EVENTS = {
    enter: "drag-enter",
    over: "drag-over",
    leave: "drag-leave",
    drop: "drag-drop",
} as const;

export const WINDOW_LABEL = "main";

export const RECORDING_EXTENSIONS = ["wav", "aif", "aiff", "aifc"];

function pathsOf(payload: unknown): string[] {
    if (Array.isArray(payload)) return payload as string[];
    const paths = (payload as { paths?: unknown } | null)?.paths;
    return Array.isArray(paths) ? (paths as string[]) : [];
}

export function createApi(transport: Transport) {
    const call = <T>(command: string, args?: Record<string, unknown>) =>
        transport.invoke(command, args) as Promise<T>;
    const withProgress = <T>(
        command: string,
        args: Record<string, unknown>,
        onProgress: ProgressCallback,
    ) =>
        call<T>(command, {
            ...args,
            progress: transport.channel((message) => onProgress(message as Progress)),
        });

    return {
        appInfo: () => call<AppInfo>("app_info"),
        getSettings: () => call<Settings>("get_settings"),
        saveSettings: (settings: Settings) => call<Settings>("save_settings", { settings }),
        validateTemplate: (text: string) => call<unknown>("validate_template", { text }),
        cancel: () => call<unknown>("cancel"),
        /** The chosen paths, or null when the user closed the dialog without choosing. */
        pickFiles: async (): Promise<string[] | null> => {
            const chosen = await call<string[] | string | null>("plugin:dialog|open", {
                options: {
                    multiple: true,
                    title: "Open recordings",
                    filters: [{ name: "Recordings", extensions: RECORDING_EXTENSIONS }],
                },
            });
            if (chosen === null || chosen === undefined) return null;
            return Array.isArray(chosen) ? chosen : [chosen];
        },
        openUrl: (url: string) => call<unknown>("plugin:opener|open_url", { url }),
        setFiles: (paths: string[]) => call<FilesState>("set_files", { paths }),
        loadRecordings: (onProgress: ProgressCallback) =>
            withProgress<RecordingInfo[]>("load_recordings", {}, onProgress),
        findRelease: (source: SourceDto, onProgress: ProgressCallback) =>
            withProgress<IdentifyResult>("find_release", { source }, onProgress),
        pickCandidate: (id: number, onProgress: ProgressCallback) =>
            withProgress<IdentifyResult>("pick_candidate", { id }, onProgress),
        analyze: (fresh: boolean) => call<AnalyzeResult>("analyze", { fresh }),
        reviewState: () => call<ReviewView>("review_state"),
        reviewApply: (action: CommandRecord) => call<ReviewView>("review_apply", { action }),
        /** Raw bytes, in whichever form the shell hands them over. */
        reviewWaveform: (columns: number) => call<unknown>("review_waveform", { columns }),
        reviewPlayhead: () => call<Playhead | null>("review_playhead"),
        reviewClose: () => call<unknown>("review_close"),
        writeDefaults: () => call<WriteDefaults>("write_defaults"),
        writeTracks: (options: WriteOptions, onProgress: ProgressCallback) =>
            withProgress<WriteSummary>("write_tracks", { options }, onProgress),
        inputDevices: () => call<InputDeviceDto[]>("input_devices"),
        recordReady: () => call<RecordReady>("record_ready"),
        recordStart: () => call<unknown>("record_start"),
        recordStatus: () => call<RecordStatus>("record_status"),
        recordWaveform: (columns: number) => call<ArrayBuffer>("record_waveform", { columns }),
        recordKeep: () => call<unknown>("record_keep"),
        recordHold: (held: boolean) => call<unknown>("record_hold", { held }),
        recordStop: () => call<FilesState>("record_stop"),
        recordDiscard: () => call<unknown>("record_discard"),
        recordClose: () => call<unknown>("record_close"),
        setZoom: (factor: number) =>
            call<unknown>("plugin:webview|set_webview_zoom", {
                label: WINDOW_LABEL,
                value: factor,
            }),
        /** Hover gets true on enter and over, false on leave and before a drop. */
        watchDrop: async (
            onDrop: (paths: string[]) => void,
            onHover: (over: boolean) => void,
        ): Promise<void> => {
            await transport.listen(DRAG_EVENTS.enter, () => onHover(true));
            await transport.listen(DRAG_EVENTS.over, () => onHover(true));
            await transport.listen(DRAG_EVENTS.leave, () => onHover(false));
            await transport.listen(DRAG_EVENTS.drop, (payload) => {
                onHover(false);
                onDrop(pathsOf(payload));
            });
        },
    };
}

export type CommandApi = ReturnType<typeof createApi>;
