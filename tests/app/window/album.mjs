// A two-side album made with sox, and a stand-in for the Discogs API that serves its release.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';

const RATE = '44100';

function sox(...args) {
  execFileSync('sox', args, { stdio: ['ignore', 'ignore', 'inherit'] });
}

/** One side: lead-in, then each track's noise followed by silence. */
function side(folder, name, seconds) {
  const parts = [];
  const silence = join(folder, `${name}-gap.wav`);
  sox('-n', '-r', RATE, '-c', '2', '-b', '16', silence, 'trim', '0', '3');
  seconds.forEach((length, i) => {
    const part = join(folder, `${name}-${i}.wav`);
    sox('-n', '-r', RATE, '-c', '2', '-b', '16', part, 'synth', String(length), 'pinknoise', 'vol', '0.3');
    parts.push(silence, part);
  });
  parts.push(silence);
  const path = join(folder, `${name}.wav`);
  sox(...parts, path);
  return path;
}

/**
 * Writes side-a.wav and side-b.wav into the folder; `listed` gives the listed track lengths in
 * seconds (the sides play `played`).
 */
export function makeAlbum(folder, { played = [[12, 14], [13, 11]] } = {}) {
  mkdirSync(folder, { recursive: true });
  return [side(folder, 'side-a', played[0]), side(folder, 'side-b', played[1])];
}

const clock = (secs) => `${Math.floor(secs / 60)}:${String(secs % 60).padStart(2, '0')}`;

export function releaseJson(id, listed) {
  const tracklist = listed.flatMap((lengths, s) =>
    lengths.map((secs, t) => ({
      position: `${'AB'[s]}${t + 1}`, type_: 'track', title: `Track ${'AB'[s]}${t + 1}`, duration: clock(secs),
    })));
  return JSON.stringify({
    id, title: 'Test Album', year: 1979, artists: [{ name: 'Test Artist', join: '' }],
    uri: `https://www.discogs.com/release/${id}`, country: 'UK',
    labels: [{ name: 'Label', catno: 'L 1' }], formats: [{ name: 'Vinyl', qty: '1', descriptions: ['LP'] }],
    tracklist,
  });
}

/** Serves /releases/{id}; every other address gets Discogs's 404. */
export async function startDiscogs(releases) {
  const server = createServer((request, response) => {
    const match = /^\/releases\/(\d+)$/.exec(request.url ?? '');
    const body = match ? releases[match[1]] : undefined;
    response.writeHead(body ? 200 : 404, { 'Content-Type': 'application/json' });
    response.end(body ?? '{"message": "Resource not found."}');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, stop: () => server.close() };
}
