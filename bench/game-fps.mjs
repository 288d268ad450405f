// Frame rate of the game in the running program under Xvfb, with WebGL on
// SwiftShader (a machine without a usable GPU: a `chromium` on PATH adds
// --use-angle=swiftshader before the real one): the game as of a given commit against
// the game now, side by side in one run. Each run starts build/quillora with
// --log and the game document as start document on its own Xvfb screen,
// presses Enter on the title (Play: level 1) and reads the "[STATS]" lines
// the page hook script writes every 10 s; the first line (start-up, title)
// is left out. Rounds alternate the order of the two builds. Prints medians;
// never fails on them.
//
// --ceiling also runs two pages that do next to nothing, to show what the
// browser itself allows on this path: a small box moved every frame, and a
// window-sized canvas filled with one colour every frame. No game that
// redraws the whole window can beat the second.
//
//   node bench/game-fps.mjs [build/quillora] [--before <git rev>] [--rounds N] [--stats N] [--ceiling]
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
const BEFORE = option('--before', 'b09e716');
const ROUNDS = Number(option('--rounds', '2'));
const STATS = Number(option('--stats', '2'));
const SIZES = [[1920, 1080], [1280, 720]];
const CEILING = args.includes('--ceiling');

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

const builds = {
  before: execFileSync('git', ['-C', sourceDir, 'show', `${BEFORE}:assets/game.html`]),
  now: fs.readFileSync(path.join(sourceDir, 'assets', 'game.html')),
  ...(CEILING ? CEILINGS : {}),
};

const statsOf = (prepared) => prepared.logFiles().flatMap((file) => readLog(file).entries)
  .map((entry) => entry.match(/\[STATS\] fps ([\d.]+), worst frame ([\d.]+) ms, .*GL contexts (\d+), .*2d canvases (\d+)/))
  .filter(Boolean).map((m) => ({ fps: Number(m[1]), worst: Number(m[2]), renderer: m[4] > 0 ? '2d' : 'webgl2' }));

async function measure(html, [width, height]) {
  const x = await startXvfb(width, height);
  const prepared = prepareRun(program);
  try {
    const docs = path.join(prepared.root, 'docs');
    fs.mkdirSync(docs);
    fs.writeFileSync(path.join(docs, 'game.html'), html);
    for (let i = 1; i <= 5; i++) fs.copyFileSync(path.join(sourceDir, 'assets', `m${i}.ogg`), path.join(docs, `m${i}.ogg`));
    const wrapper = path.join(prepared.root, 'swiftshader');
    fs.mkdirSync(wrapper);
    fs.writeFileSync(path.join(wrapper, 'chromium'),
      '#!/bin/sh\nexec /usr/bin/chromium --use-angle=swiftshader --enable-unsafe-swiftshader "$@"\n', { mode: 0o755 });
    const launched = launch(x, prepared, ['--log', path.join(docs, 'game.html')],
      { browserPath: `${wrapper}:${process.env.PATH}` });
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

console.log(`\nThe program under Xvfb, WebGL on SwiftShader, level 1, ${ROUNDS} rounds, ` +
  `${STATS} statistics lines each (before = ${BEFORE}):`);
for (const size of SIZES) {
  const at = size.join('x');
  const of = (build, field) => median(results[`${at} ${build}`].map((l) => l[field]));
  console.log(`  ${at}: before ${of('before', 'fps').toFixed(1)} fps (worst frame ${of('before', 'worst').toFixed(0)} ms), ` +
    `now ${of('now', 'fps').toFixed(1)} fps (worst frame ${of('now', 'worst').toFixed(0)} ms), ` +
    `ratio ${(of('now', 'fps') / of('before', 'fps')).toFixed(2)}`);
}
if (CEILING) {
  console.log('The browser alone on the same path (pages that do next to nothing):');
  for (const size of SIZES) {
    const at = size.join('x');
    const of = (build) => median(results[`${at} ${build}`].map((l) => l.fps)).toFixed(1);
    console.log(`  ${at}: a moving box ${of('box')} fps, a window-sized canvas filled ${of('canvas')} fps`);
  }
}
console.log('  target: at least 55 fps median at 1920x1080');
