// The record screen's texts, built from its record and the program's replies.
import { formatDuration, formatRate, formatSize } from "./formats.js";
import type { RecordRecord, Status, StatusKind } from "./page_state.js";
import type { RecordReady, RecordStatus, SideDto } from "./records.js";

/** A length that may run to hours: "45:07", "2:04:14". */
export function formatLongDuration(seconds: number): string {
    const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
    if (whole < 3600) return formatDuration(whole);
    const two = (n: number) => String(n).padStart(2, "0");
    return `${Math.floor(whole / 3600)}:${two(Math.floor(whole / 60) % 60)}:${two(whole % 60)}`;
}

/** "side A", or "the record" for a side without a name. */
export function sidePhrase(name: string): string {
    return name ? `side ${name}` : "the record";
}

/** "24-bit / 96 kHz stereo WAV", with the dither note when the samples are dithered. */
export function readyFormatText(ready: RecordReady): string {
    const { bits, rate, channels } = ready.format;
    const layout = channels === 1 ? "mono" : "stereo";
    const dither = ready.dither ? " · dithered to 16 bits" : "";
    return `${bits}-bit / ${formatRate(rate)} ${layout} WAV${dither}`;
}

export function roomText(maxSecs: number): string {
    return `up to ${formatLongDuration(maxSecs)} in one WAV file`;
}

/** One side of the ready panel; a side without a name shows as "–". */
export function readySideLine(side: SideDto): string {
    const count = `${side.tracks} track${side.tracks === 1 ? "" : "s"}`;
    const length = side.expected_secs !== null ? `, ${formatDuration(side.expected_secs)}` : "";
    return `Side ${side.name || "–"}: ${count}${length}`;
}

/** The header's title while the recording runs and the program follows it. */
export function recordingTitle(status: RecordStatus): string {
    const live = status.live;
    if (!live) return "";
    const where = `${live.current + 1}/${live.sides.length}`;
    const size = formatSize(status.bytes);
    return `● Recording ${sidePhrase(live.side.name)} · ${where} · ${formatLongDuration(status.secs)} · ${size}`;
}

/** The counters' alert: what grew, most serious first, as one sentence. */
export function counterAlert(status: RecordStatus): string {
    const parts: string[] = [];
    if (status.overrun_secs > 0) {
        parts.push(`${status.overrun_secs.toFixed(2)} s dropped: the computer fell behind`);
    }
    if (status.dropouts > 0) parts.push(`the input glitched ${status.dropouts}×`);
    if (status.clipped_samples > 0) {
        parts.push(
            `clipping: ${status.clipped_samples} samples at full scale · lower the input gain`,
        );
    }
    const text = parts.join(" · ");
    return text.charAt(0).toUpperCase() + text.slice(1);
}

/** The status the record screen derives from its own state, or null. */
export function recordStatusLine(
    record: Readonly<Partial<RecordRecord>> | null | undefined,
    now: number,
): Status | null {
    if (record?.stage === "confirm_discard") {
        return { text: "Discard this recording? (y/n)", kind: "confirm" };
    }
    if (record?.stage !== "recording") return null;
    const status = record.status;
    const live = status?.live;
    if (!status || !live) return { text: "Recording", kind: "recording" };
    const name = live.side.name;
    if (status.countdown !== null && status.countdown !== undefined) {
        const which = name ? `Side ${name}` : "The record";
        return {
            text: `${which} looks finished · stopping in ${status.countdown} · Esc keeps recording`,
            kind: "confirm",
        };
    }
    if (live.waiting && live.flip_from) {
        return { text: `Side ${live.flip_from} done · flip to side ${name}`, kind: "note" };
    }
    if (live.waiting) {
        return { text: `Recording · drop the needle on ${sidePhrase(name)}`, kind: "recording" };
    }
    const counted = status.overrun_secs > 0 || status.dropouts > 0 || status.clipped_samples > 0;
    if (now < (record.alertUntil ?? 0) && counted) {
        return { text: counterAlert(status), kind: "error" };
    }
    return { text: `Recording ${sidePhrase(name)} · ⏎ stops · Esc discards`, kind: "recording" };
}

/**
 * The status after a recording stopped on its own: the reason, then what the analysis left in
 * the status line, as two sentences; an error there keeps the whole in red.
 */
export function stopStatus(message: string, kind: StatusKind, earlier: Status | null): Status {
    if (!earlier) return { text: message, kind };
    const first = message.endsWith(".") ? message : `${message}.`;
    return {
        text: `${first} ${earlier.text}`,
        kind: earlier.kind === "error" ? "error" : kind,
    };
}
