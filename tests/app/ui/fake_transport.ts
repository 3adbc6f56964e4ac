// A transport that answers from a table and records every call, channel and subscription.
import type { Transport } from "../../../src/app/ui/src/transport.js";

export type Answer = (args: Record<string, unknown>) => unknown;

export class FakeTransport implements Transport {
  readonly calls: Array<{ command: string; args: Record<string, unknown> }> =
    [];
  readonly answers = new Map<string, Answer>();
  readonly channels: Array<(message: unknown) => void> = [];
  readonly listeners = new Map<string, Array<(payload: unknown) => void>>();
  listenFailure: string | null = null;

  /** Answers the command with a value; a function answer throws to reject. */
  answer(command: string, answer: Answer): this {
    this.answers.set(command, answer);
    return this;
  }

  async invoke(
    command: string,
    args: Record<string, unknown> = {},
  ): Promise<unknown> {
    this.calls.push({ command, args });
    const answer = this.answers.get(command);
    return answer ? answer(args) : null;
  }

  channel(onMessage: (message: unknown) => void): unknown {
    this.channels.push(onMessage);
    return `channel-${this.channels.length}`;
  }

  async listen(
    event: string,
    handler: (payload: unknown) => void,
  ): Promise<void> {
    if (this.listenFailure !== null) throw this.listenFailure;
    this.listeners.set(event, [...(this.listeners.get(event) ?? []), handler]);
  }

  emit(event: string, payload: unknown = null): void {
    for (const handler of this.listeners.get(event) ?? []) handler(payload);
  }

  commands(): string[] {
    return this.calls.map((call) => call.command);
  }
}

/** Rejects like a failed command: with the error text. */
export function fails(text: string): Answer {
  return () => {
    throw text;
  };
}
