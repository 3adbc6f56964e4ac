import assert from "node:assert/strict";
import { test } from "node:test";
import {
  DELTA_LINE,
  DELTA_PAGE,
  DELTA_PIXEL,
  WheelScroller,
  wheelFraction,
} from "../../../src/app/ui/src/wheel.js";
import { held, settle } from "./screen_page.js";

test("wheel movement becomes a fraction of the visible span by its unit", () => {
  const rows: Array<[number, number, number, number, number | null]> = [
    [0, 3, DELTA_LINE, 800, 0.06],
    [0, 1, DELTA_PAGE, 800, 1],
    [0, -40, DELTA_PIXEL, 800, -0.05],
    [-80, 40, DELTA_PIXEL, 800, -0.1],
    [10, -40, DELTA_PIXEL, 800, -0.05],
    [0, 0, DELTA_PIXEL, 800, null],
    [0, 2, DELTA_PIXEL, 0, 2],
  ];
  for (const [deltaX, deltaY, deltaMode, width, fraction] of rows) {
    assert.equal(
      wheelFraction({ deltaX, deltaY, deltaMode }, width),
      fraction,
      `${deltaX},${deltaY} mode ${deltaMode} over ${width}`,
    );
  }
});

test("movement that comes while a scroll is out goes as one sum after it", async () => {
  const sent: number[] = [];
  const replies: Array<ReturnType<typeof held<void>>> = [];
  const scroller = new WheelScroller((by) => {
    sent.push(by);
    const reply = held<void>();
    replies.push(reply);
    return reply.promise;
  });
  void scroller.add(0.25);
  void scroller.add(0.5);
  void scroller.add(0.125);
  void scroller.add(0.0625);
  assert.deepEqual(sent, [0.25]);
  replies[0]!.resolve();
  await settle();
  assert.deepEqual(sent, [0.25, 0.6875]);
  replies[1]!.resolve();
  await settle();
  assert.equal(sent.length, 2);
  assert.equal(scroller.pending, 0);
});
