// The two sides of release 4242 that the test program's fake Discogs server knows, made with sox.
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';

// A side as a record sounds: noise tracks between lead-in and run-out groove noise, quiet pauses
// between them. Release 4242 lists A1 0:24, A2 0:15, B1 0:23, B2 0:18 (each pause counted in).
function makeSide(folder, name, tracks, pauses) {
  let count = 0;
  const piece = (kind, secs, gain) => {
    const path = join(folder, `${name}-${count++}.wav`);
    execFileSync('sox', ['-D', '-R', '-n', '-r', '44100', '-c', '2', '-b', '16', path,
      'synth', String(secs), kind, 'gain', String(gain)]);
    return path;
  };
  const pieces = [piece('whitenoise', 1, -50), piece('pinknoise', 2, -28)];
  tracks.forEach((secs, i) => {
    if (i > 0) pieces.push(piece('whitenoise', pauses[i - 1], -50));
    pieces.push(piece('pinknoise', secs, -6));
  });
  pieces.push(piece('whitenoise', 2, -50), piece('pinknoise', 4, -28), piece('whitenoise', 1, -50));
  const path = join(folder, `${name}.wav`);
  execFileSync('sox', ['-D', '-R', ...pieces, path]);
  pieces.forEach((p) => rmSync(p));
  return path;
}

/** Writes "side a.wav" and "side b.wav" of release 4242 into the folder; their paths. */
export function makeSides(folder) {
  return [makeSide(folder, 'side a', [22, 15], [2]), makeSide(folder, 'side b', [20, 18], [3])];
}
