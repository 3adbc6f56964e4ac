// The window benchmark's page, shown both by the window and by its peer (a plain WebKitGTK view
// answering the same calls from a bare custom scheme). It reports its first paint, then times
// calls with 1 MiB of raw bytes, round after round, each kind in turn.
const rounds = 30;

function call(name, body) {
  if (window.__sondrel) return window.__sondrel.invoke(name, body);
  const raw = body instanceof Uint8Array;
  return fetch(`/ipc/${name}`, {
    method: 'POST',
    headers: { 'Content-Type': raw ? 'application/octet-stream' : 'application/json' },
    body: raw ? body : JSON.stringify(body),
  }).then((response) => (name.endsWith('_bytes') && name !== 'take_bytes'
    ? response.arrayBuffer()
    : response.json()));
}

function expectBytes(answer, length) {
  if (answer.byteLength !== length) throw new Error(`${answer.byteLength} bytes, not ${length}`);
}

requestAnimationFrame(() => requestAnimationFrame(async () => {
  // Both in the clock of the page's process; the benchmark turns them into its own.
  const now = performance.timeOrigin + performance.now();
  await call('painted', { navigation_ms: performance.timeOrigin, paint_ms: now });

  const bytes = new Uint8Array(1 << 20);
  for (let i = 0; i < bytes.length; i += 1) bytes[i] = i & 0xff;
  const small = bytes.slice(0, 16);
  const kinds = {
    round_trip: async () => expectBytes(await call('echo_bytes', bytes), bytes.length),
    upload: () => call('take_bytes', bytes),
    download: async () => expectBytes(await call('give_bytes', {}), bytes.length),
    small: async () => expectBytes(await call('echo_bytes', small), small.length),
    in_page: async () => expectBytes(await new Response(bytes).arrayBuffer(), bytes.length),
  };
  const times = Object.fromEntries(Object.keys(kinds).map((kind) => [kind, []]));
  try {
    for (let round = 0; round < rounds; round += 1) {
      for (const [kind, work] of Object.entries(kinds)) {
        const start = performance.now();
        await work();
        times[kind].push(performance.now() - start);
      }
    }
  } catch (error) {
    await call('report', { error: String(error) });
    return;
  }
  await call('report', times);
}));
