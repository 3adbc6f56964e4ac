// The window benchmark's page: reports its first paint, then times 1 MiB round trips through the
// window against the same bytes through the engine's own in-process fetch body.
const shell = window.__sondrel;
const rounds = 30;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function time(work) {
  const times = [];
  for (let i = 0; i < rounds; i += 1) {
    const start = performance.now();
    await work();
    times.push(performance.now() - start);
  }
  return { median_ms: median(times), min_ms: Math.min(...times) };
}

requestAnimationFrame(() => requestAnimationFrame(async () => {
  await shell.invoke('painted');
  const bytes = new Uint8Array(1 << 20);
  for (let i = 0; i < bytes.length; i += 1) bytes[i] = i & 0xff;
  const ipc = await time(async () => {
    const answer = await shell.invoke('echo_bytes', bytes);
    if (answer.byteLength !== bytes.length) throw new Error('short answer');
  });
  const small = await time(async () => {
    await shell.invoke('echo_bytes', bytes.subarray(0, 16));
  });
  const upload = await time(async () => {
    await shell.invoke('take_bytes', bytes);
  });
  const download = await time(async () => {
    const answer = await shell.invoke('give_bytes', {});
    if (answer.byteLength !== bytes.length) throw new Error('short answer');
  });
  const local = await time(async () => {
    const answer = await new Response(bytes).arrayBuffer();
    if (answer.byteLength !== bytes.length) throw new Error('short answer');
  });
  await shell.invoke('report', { ipc, small, upload, download, local });
}));
