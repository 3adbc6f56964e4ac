import assert from "node:assert/strict";
import { test } from "node:test";
import { linkRuns } from "../../../src/app/ui/src/links.js";

test("addresses become links and trailing punctuation stays in the text", () => {
  const rows: Array<[string | null, ReturnType<typeof linkRuns>]> = [
    [null, []],
    ["", []],
    ["No address here.", [{ text: "No address here." }]],
    [
      "see https://a.b/c).",
      [
        { text: "see " },
        { text: "https://a.b/c", url: "https://a.b/c" },
        { text: ")." },
      ],
    ],
    [
      "Data provided by Discogs. https://www.discogs.com/release/123",
      [
        { text: "Data provided by Discogs. " },
        {
          text: "https://www.discogs.com/release/123",
          url: "https://www.discogs.com/release/123",
        },
      ],
    ],
    [
      "a https://x.y/1?q=2, then https://z.w!?",
      [
        { text: "a " },
        { text: "https://x.y/1?q=2", url: "https://x.y/1?q=2" },
        { text: ", then " },
        { text: "https://z.w", url: "https://z.w" },
        { text: "!?" },
      ],
    ],
    [
      `at <https://a.b/c>"x"`,
      [
        { text: "at <" },
        { text: "https://a.b/c", url: "https://a.b/c" },
        { text: `>"x"` },
      ],
    ],
    [
      "https://a.b/c'd",
      [{ text: "https://a.b/c", url: "https://a.b/c" }, { text: "'d" }],
    ],
    ["http://a.b/c is not opened", [{ text: "http://a.b/c is not opened" }]],
    [
      "https://a.b/(x)y]",
      [{ text: "https://a.b/(x)y", url: "https://a.b/(x)y" }, { text: "]" }],
    ],
  ];
  for (const [text, runs] of rows)
    assert.deepEqual(linkRuns(text), runs, `text ${text}`);
});
