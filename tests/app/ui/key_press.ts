// Builds key presses for the tests.
import type { KeyPress } from "../../../src/app/ui/src/keys.js";

export function press(key: string, more: Partial<KeyPress> = {}): KeyPress {
  return {
    key,
    code: "",
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    repeat: false,
    targetTag: "BODY",
    ...more,
  };
}
