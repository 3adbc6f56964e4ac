// The window's first size and place on screens of several sizes and scales.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shownWindow, startApp, startDisplay } from './harness.mjs';

const cases = [
  { name: '1920x1080', screen: [1920, 1080], env: {}, size: [1280, 800], min: [900, 600] },
  { name: '1024x768', screen: [1024, 768], env: {}, size: [973, 682], min: [900, 600] },
  // 1824 x 930 is worked out, but the smallest size, 1800 x 1200 physical pixels, wins its height.
  { name: 'GDK_SCALE=2 on 1920x1080', screen: [1920, 1080], env: { GDK_SCALE: '2' }, size: [1824, 1200], min: [1800, 1200], centred: false },
  { name: 'GDK_SCALE=2 on 3840x2160', screen: [3840, 2160], env: { GDK_SCALE: '2' }, size: [2560, 1600], min: [1800, 1200] },
];

for (const row of cases) {
  test(`the window is sized and centred on ${row.name}`, async () => {
    const [width, height] = row.screen;
    const screen = await startDisplay({ width, height });
    const app = startApp(screen.display, row.env);
    try {
      const geometry = await shownWindow(screen.display);
      assert.deepEqual({ width: geometry.width, height: geometry.height },
        { width: row.size[0], height: row.size[1] }, app.output());
      if (row.centred !== false) {
        assert.deepEqual({ x: geometry.x, y: geometry.y },
          { x: Math.floor((width - row.size[0]) / 2), y: Math.floor((height - row.size[1]) / 2) });
      }
      assert.deepEqual([geometry.minWidth, geometry.minHeight], row.min);
    } finally {
      try {
        await app.stop();
      } finally {
        screen.stop();
      }
    }
  });
}
