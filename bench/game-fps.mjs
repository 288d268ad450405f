// Frame rate of the game as players get it: the running program under
// Xvfb with the browser set up exactly as the program sets it up (the
// system's Chromium on PATH, nothing forced), beside two pages that do next
// to nothing on the same path, in one run. Each run starts build/quillora
// with --log (the built-in game, or a ceiling page as start document) on its
// own Xvfb screen, presses Enter on the title (Play: level 1) and reads the
// "[STATS]" lines the page hook script writes every 10 s; the first line
// (start-up, title) is left out. Rounds alternate the order. Prints medians,
// the renderer the game chose and the ratio to the ceiling; never fails.
//
// The ceiling pages: a small box moved every frame, and a window-sized
// canvas filled with one colour every frame. No game that redraws the whole
// window can beat the second.
//
// --renderer swiftshader forces WebGL on SwiftShader (a `chromium` on PATH
// adds --use-angle=swiftshader before the real one); --before <git rev> adds
// the game document of that commit as a start document.
//
//   node bench/game-fps.mjs [build/quillora] [--rounds N] [--stats N] [--renderer swiftshader] [--before <git rev>]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  findWindows, launch, prepareRun, programPath, readLog, sendCloseCommand, exitWithin, startXvfb, waitFor, xtool,
  sourceDir,
} from '../tests/program/shell_support.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const program = args.find((a, i) => !a.startsWith('--') && !(i > 0 && args[i - 1].startsWith('--'))) ?? programPath;
const BEFORE = option('--before', null);
const ROUNDS = Number(option('--rounds', '2'));
const STATS = Number(option('--stats', '2'));
const SIZES = [[1920, 1080], [1280, 720]];
const FORCED = option('--renderer', null);

const bare = (style, body, step) => Buffer.from('<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;' +
  `overflow:hidden;background:#05030f}${style}</style></head><body>${body}<script>\n'use strict';\n${step}\n` +
  'const frame = (now) => { step(now); requestAnimationFrame(frame); };\nrequestAnimationFrame(frame);\n</script></body></html>');
const CEILINGS = {
  box: bare('#b{position:absolute;width:300px;height:300px;background:#a4c;will-change:transform}', '<div id="b"></div>',
    "const box = document.getElementById('b');\n" +
    'const step = (now) => { box.style.transform = `translate(${Math.round((now / 16) % 300)}px, 0)`; };'),
  canvas: bare('canvas{position:absolute;width:100%;height:100%}', '<canvas id="c"></canvas>',
    "const c = document.getElementById('c');\nc.width = innerWidth;\nc.height = innerHeight;\n" +
    "const g = c.getContext('2d', { alpha: false });\n" +
    'const step = (now) => { g.fillStyle = `hsl(${(now / 10) % 360}, 60%, 40%)`; g.fillRect(0, 0, c.width, c.height); };'),
};

// null: the program's own game, no start document.
const builds = {
  game: null,
  ...(BEFORE ? { before: execFileSync('git', ['-C', sourceDir, 'show', `${BEFORE}:assets/game.html`]) } : {}),
  ...CEILINGS,
};

// What drew, from the contexts the page made so far.
const rendererOf = (gl, flat) => (gl === 0 ? (flat ? '2d canvas, no WebGL' : 'none') : flat ? 'WebGL and 2d canvas' : 'WebGL');
const statsOf = (prepared) => prepared.logFiles().flatMap((file) => readLog(file).entries)
  .map((entry) => entry.match(/\[STATS\] fps ([\d.]+), worst frame ([\d.]+) ms, .*GL contexts (\d+), .*2d canvases (\d+)/))
  .filter(Boolean).map((m) => ({ fps: Number(m[1]), worst: Number(m[2]), renderer: rendererOf(Number(m[3]), Number(m[4])) }));

// The PATH the program finds its browser on: the system's, or behind a
// wrapper that forces a renderer.
function browserPath(prepared) {
  if (FORCED !== 'swiftshader') return process.env.PATH;
  const wrapper = path.join(prepared.root, 'swiftshader');
  fs.mkdirSync(wrapper);
  fs.writeFileSync(path.join(wrapper, 'chromium'),
    '#!/bin/sh\nexec /usr/bin/chromium --use-angle=swiftshader --enable-unsafe-swiftshader "$@"\n', { mode: 0o755 });
  return `${wrapper}:${process.env.PATH}`;
}

async function measure(html, [width, height]) {
  const x = await startXvfb(width, height);
  const prepared = prepareRun(program);
  try {
    const args = ['--log'];
    if (html) {
      const docs = path.join(prepared.root, 'docs');
      fs.mkdirSync(docs);
      fs.writeFileSync(path.join(docs, 'start.html'), html);
      args.push(path.join(docs, 'start.html'));
    }
    const launched = launch(x, prepared, args, { browserPath: browserPath(prepared) });
    // the first statistics line: the page has run for 10 s (splash, title)
    await waitFor(() => statsOf(prepared).length >= 1, 120000, 'the first [STATS] line');
    await xtool(x, 'xdotool', ['key', 'Return']);
    await waitFor(() => statsOf(prepared).length >= 1 + STATS, 20000 + STATS * 15000, 'the [STATS] lines while playing');
    const lines = statsOf(prepared).slice(1, 1 + STATS);
    const [game] = await findWindows(x, 'gameClass');
    await sendCloseCommand(x, game);
    if (!(await exitWithin(launched, 15000))) launched.child.kill('SIGKILL');
    return lines;
  } finally {
    prepared.remove();
    await x.stop();
  }
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = {};
for (let round = 0; round < ROUNDS; round++) {
  for (const size of SIZES) {
    const order = Object.keys(builds);
    if (round % 2) order.reverse();
    for (const build of order) {
      const lines = await measure(builds[build], size);
      const key = `${size.join('x')} ${build}`;
      (results[key] ||= []).push(...lines);
      console.log(`round ${round + 1} ${key.padEnd(16)} ` +
        lines.map((l) => `${l.fps.toFixed(1)} fps (worst ${l.worst.toFixed(0)} ms, ${l.renderer})`).join(', '));
    }
  }
}

const path_ = FORCED ? `WebGL forced on ${FORCED}` : 'the browser as the program sets it up';
console.log(`\nThe program under Xvfb, ${path_}, level 1, ${ROUNDS} rounds, ${STATS} statistics lines each:`);
for (const size of SIZES) {
  const at = size.join('x');
  const of = (build) => median(results[`${at} ${build}`].map((l) => l.fps));
  const renderers = [...new Set(results[`${at} game`].map((l) => l.renderer))].join('/');
  const game = of('game');
  console.log(`  ${at}: the game ${game.toFixed(1)} fps (${renderers}), a moving box ${of('box').toFixed(1)} fps, ` +
    `a window-sized canvas filled ${of('canvas').toFixed(1)} fps; game / canvas ${(game / of('canvas')).toFixed(2)}` +
    (BEFORE ? `; the game of ${BEFORE} ${of('before').toFixed(1)} fps` : ''));
}
console.log('  target: the game at least 0.95 of the filled canvas at both sizes');
