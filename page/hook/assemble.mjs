// The page hook script as the build makes it: the files named in parts.txt,
// joined in that order (cmake/script_parts.cmake reads the list the same way),
// so the browser tests and the benchmark run the script the program embeds.
import { readFileSync } from 'node:fs';

const here = new URL('.', import.meta.url);

export function hookParts() {
  return readFileSync(new URL('parts.txt', here), 'utf8').split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
}

export function hookScript() {
  return hookParts().map((name) => readFileSync(new URL(name, here), 'utf8')).join('');
}
