// Format checks of the files in assets/: the pictures' sizes and pixel
// formats, the icon container, the tracks' encoding, length and loop seam,
// and the game document's size and self-containment.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { ASSETS } from './game-browser.mjs';

const read = (name) => readFileSync(path.join(ASSETS, name));
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

// IHDR of a PNG: width, height, bit depth, colour type (2 RGB, 6 RGBA).
function pngHeader(bytes) {
  assert.ok(bytes.subarray(0, 8).equals(PNG_SIGNATURE), 'PNG signature');
  assert.equal(bytes.toString('latin1', 12, 16), 'IHDR');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), depth: bytes[24], colour: bytes[25] };
}

function pngChunks(bytes) {
  const names = [];
  for (let o = 8; o < bytes.length; o += 12 + bytes.readUInt32BE(o)) names.push(bytes.toString('latin1', o + 4, o + 8));
  return names;
}

test('the splash pictures and icons have their sizes and pixel formats', () => {
  const cases = [
    ['logo.png', { width: 693, height: 354, depth: 8, colour: 6 }],
    ['warning.png', { width: 1400, height: 998, depth: 8, colour: 2 }],
    ...[16, 32, 48, 64, 128, 256].map((n) => [`icons/icon_${n}.png`, { width: n, height: n, depth: 8, colour: 6 }]),
  ];
  for (const [name, want] of cases) {
    const bytes = read(name);
    assert.deepEqual(pngHeader(bytes), want, name);
    // no time stamp or text chunks: the generator's output must not vary
    assert.deepEqual(pngChunks(bytes).filter((c) => !['IHDR', 'IDAT', 'IEND'].includes(c)), [], name);
  }
});

test('the logo has a transparent background and the warning is light on black', () => {
  // pixels are read with PIL, the library the generators use anyway
  const probe = `
from PIL import Image
logo = Image.open(r'${path.join(ASSETS, 'logo.png')}')
warn = Image.open(r'${path.join(ASSETS, 'warning.png')}').convert('RGB')
a = logo.getchannel('A')
print(logo.getpixel((0, 0))[3], a.getextrema()[1], warn.getpixel((0, 0)), warn.getpixel((700, 990)))
hist = warn.getcolors(1 << 24)
red = sum(n for n, (r, g, b) in hist if r > 180 and g < 90 and b < 90)
white = sum(n for n, (r, g, b) in hist if r > 230 and g > 230 and b > 230)
print(red, white)`;
  const [line1, line2] = execFileSync('/usr/bin/python3', ['-c', probe]).toString().trim().split('\n');
  assert.match(line1, /^0 255 \(0, 0, 0\) \(0, 0, 0\)$/);
  const [red, white] = line2.split(' ').map(Number);
  assert.ok(red > 2000, `red headings: ${red} pixels`);
  assert.ok(white > 20000, `white text: ${white} pixels`);
});

test('quillora.ico holds the six sizes as 32-bit PNG entries', () => {
  const ico = read('quillora.ico');
  assert.deepEqual([ico.readUInt16LE(0), ico.readUInt16LE(2), ico.readUInt16LE(4)], [0, 1, 6]);
  const sizes = [];
  for (let i = 0; i < 6; i++) {
    const e = 6 + 16 * i;
    const w = ico[e] || 256;
    const h = ico[e + 1] || 256;
    assert.equal(ico.readUInt16LE(e + 6), 32, 'bits per pixel');
    const length = ico.readUInt32LE(e + 8);
    const offset = ico.readUInt32LE(e + 12);
    assert.ok(offset + length <= ico.length);
    const png = ico.subarray(offset, offset + length);
    assert.deepEqual(pngHeader(png), { width: w, height: h, depth: 8, colour: 6 });
    assert.ok(png.equals(read(`icons/icon_${w}.png`)), `entry ${w} is icon_${w}.png`);
    sizes.push(w);
    assert.equal(w, h);
  }
  assert.deepEqual(sizes, [16, 32, 48, 64, 128, 256]);
});

// The Vorbis identification header: first packet of the first Ogg page.
function vorbisInfo(bytes) {
  assert.equal(bytes.toString('latin1', 0, 4), 'OggS');
  const segments = bytes[26];
  const packet = 27 + segments;
  assert.equal(bytes.toString('latin1', packet + 1, packet + 7), 'vorbis');
  const channels = bytes[packet + 11];
  const rate = bytes.readUInt32LE(packet + 12);
  // the last page's granule position is the count of samples
  const last = bytes.lastIndexOf('OggS');
  const samples = Number(bytes.readBigUInt64LE(last + 6));
  return { channels, rate, seconds: samples / rate, serial: bytes.readUInt32LE(14) };
}

// Decoded samples as 16-bit mono, through vorbis-tools' own decoder.
function decode(name) {
  const wav = execFileSync('oggdec', ['--quiet', '--raw', '--output', '-', path.join(ASSETS, name)], { maxBuffer: 64 << 20 });
  return new Int16Array(wav.buffer, wav.byteOffset, wav.length >> 1);
}

test('the five tracks are mono 44.1 kHz Vorbis of the wanted length and size, and loop without a click', () => {
  const serials = new Set();
  for (const name of ['m1.ogg', 'm2.ogg', 'm3.ogg', 'm4.ogg', 'm5.ogg']) {
    const bytes = read(name);
    const info = vorbisInfo(bytes);
    assert.equal(info.channels, 1, name);
    assert.equal(info.rate, 44100, name);
    assert.ok(info.seconds >= 40 && info.seconds <= 120, `${name}: ${info.seconds} s`);
    assert.ok(bytes.length >= 400_000 && bytes.length <= 1_500_000, `${name}: ${bytes.length} bytes`);
    serials.add(info.serial);

    // Looping: no silence at either end (a fade or a gap would be heard at
    // every repeat), and the step across the seam, smoothed over 8 samples so
    // that cymbals do not count, is no bigger than the music's own steps.
    const pcm = decode(name);
    const rms = (from, to) => {
      let sum = 0;
      for (let i = from; i < to; i++) sum += pcm[i] * pcm[i];
      return Math.sqrt(sum / (to - from));
    };
    const whole = rms(0, pcm.length);
    const edge = 4410;
    assert.ok(rms(0, edge) > whole * 0.25 && rms(pcm.length - edge, pcm.length) > whole * 0.25, `${name}: silent end`);
    const at = (i) => pcm[(i + pcm.length) % pcm.length];
    const smoothStep = (centre) => {
      let worst = 0;
      for (let i = centre - 16; i < centre + 16; i++) {
        let a = 0;
        let b = 0;
        for (let k = 0; k < 8; k++) {
          a += at(i + k);
          b += at(i + k + 1);
        }
        worst = Math.max(worst, Math.abs(a - b) / 8);
      }
      return worst;
    };
    const ordinary = [];
    for (let i = 1; i <= 400; i++) ordinary.push(smoothStep(Math.floor((pcm.length * i) / 401)));
    ordinary.sort((a, b) => a - b);
    const seam = smoothStep(0);
    assert.ok(seam <= ordinary[Math.floor(ordinary.length * 0.99)] * 1.5, `${name}: seam step ${seam}`);
  }
  assert.equal(serials.size, 5, 'each track its own stream serial');
});

test('game.html is one self-contained document of 50 to 90 KB that names only the tracks', () => {
  const size = statSync(path.join(ASSETS, 'game.html')).size;
  assert.ok(size >= 50_000 && size <= 90_000, `${size} bytes`);
  const html = read('game.html').toString('utf8');
  assert.match(html, /^<!DOCTYPE html>/);
  // every src/href/url() reference is a data URL or a track name, and the
  // first is the title theme
  const refs = [...html.matchAll(/(?:\bsrc|\bhref)\s*=\s*["']([^"']*)["']|url\(\s*["']?([^"')]+)/g)]
    .map((m) => m[1] ?? m[2])
    .filter((r) => !r.startsWith('data:') && !r.startsWith('#') && !r.startsWith('${'));
  assert.deepEqual(refs, ['m1.ogg']);
  assert.doesNotMatch(html, /<script[^>]+src|<link[^>]+stylesheet|@import|@font-face/i);
  const named = new Set(html.match(/\bm[1-5]\.ogg\b/g));
  assert.deepEqual([...named].sort(), ['m1.ogg', 'm2.ogg', 'm3.ogg', 'm4.ogg', 'm5.ogg']);
});
