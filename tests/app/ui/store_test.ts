import assert from "node:assert/strict";
import { test } from "node:test";
import { Store } from "../../../src/app/ui/src/store.js";

interface State {
  a: number;
  b: string;
  sub: { x: number; y: number } | null;
}

function storeWithFrames() {
  const frames: Array<() => void> = [];
  const store = new Store<State>({ a: 0, b: "", sub: null }, (callback) =>
    frames.push(callback),
  );
  const drawn: Array<{ a: number; b: string }> = [];
  store.listen((state) => drawn.push({ a: state.a, b: state.b }));
  const nextFrame = () => frames.splice(0).forEach((f) => f());
  return { store, frames, drawn, nextFrame };
}

test("three merges in one turn draw once, with the last values", () => {
  const { store, frames, drawn, nextFrame } = storeWithFrames();
  store.merge({ a: 1 });
  store.merge({ b: "x" });
  store.merge({ a: 3 });
  assert.equal(store.state.a, 3, "the state changes at once");
  assert.equal(frames.length, 1, "one frame requested");
  assert.deepEqual(drawn, []);
  nextFrame();
  assert.deepEqual(drawn, [{ a: 3, b: "x" }]);
  store.merge({ a: 4 });
  nextFrame();
  assert.deepEqual(
    drawn,
    [
      { a: 3, b: "x" },
      { a: 4, b: "x" },
    ],
    "a later merge draws again",
  );
});

test("drawing at once does not wait for a frame", () => {
  const { store, frames, drawn } = storeWithFrames();
  store.drawNow();
  assert.deepEqual(drawn, [{ a: 0, b: "" }]);
  assert.equal(frames.length, 0);
});

test("a merge into a sub-record copies it and leaves the old one unchanged", () => {
  const { store } = storeWithFrames();
  store.mergeInto("sub", { x: 1 });
  assert.deepEqual(
    store.state.sub,
    { x: 1 },
    "a null sub-record counts as empty",
  );
  const before = store.state.sub;
  store.mergeInto("sub", { y: 2 });
  assert.deepEqual(store.state.sub, { x: 1, y: 2 });
  assert.deepEqual(before, { x: 1 });
  assert.notEqual(store.state.sub, before);
});
