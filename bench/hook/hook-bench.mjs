// Cost of the page hook script (page/hook/, joined as the build joins it) on
// two WebGL loops, measured side by side in one Chromium run: a draw-call-heavy
// loop that also calls getContext and getExtension every frame, and a loop
// compiling 2000 distinct shaders. Two tabs take turns: in every repetition both load a fresh
// document, one of them with the script, and which one has it alternates, so
// that a difference between the tabs themselves cancels out. The figures are
// medians. Prints ratios, never fails on them.
//
//   node bench/hook/hook-bench.mjs [--reps N] [--only draw|compile]
//   (--only compile runs both compile loops)
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { join, resolve } from 'node:path';
import { readFileSync } from 'node:fs';
import { hookScript } from '../../page/hook/assemble.mjs';

const root = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const { chromium } = createRequire(join(root, 'tests/web/package.json'))('playwright-core');
const OTHER_HOOK = process.env.QUILLORA_HOOK_SCRIPT;
const ORIGIN = 'https://quillora.invalid';

const repsArg = process.argv.indexOf('--reps');
const REPS = repsArg > 0 ? Number(process.argv[repsArg + 1]) : 15;
const onlyArg = process.argv.indexOf('--only');
const ONLY = onlyArg > 0 ? process.argv[onlyArg + 1] : '';
const FRAMES = 200, DRAWS_PER_FRAME = 200, SHADERS = 2000, LINKED_SHADERS = 500;

// The shell's bridge stand-in: counts messages, keeps none.
function installChannel() {
  const chrome = window.chrome || (window.chrome = {});
  let count = 0;
  chrome.webview = { postMessage() { count++; } };
  window.__postedCount = () => count;
}

// Runs in the page: FRAMES frames of DRAWS_PER_FRAME draws, each frame asking
// for the context and an extension again as engines do. Returns milliseconds.
function drawLoop({ frames, draws }) {
  const canvas = window.__drawCanvas || (window.__drawCanvas = Object.assign(document.createElement('canvas'), { width: 64, height: 64 }));
  let gl = canvas.getContext('webgl');
  if (!window.__drawProgram) {
    const compile = (type, src) => { const s = gl.createShader(type); gl.shaderSource(s, src); gl.compileShader(s); return s; };
    const p = gl.createProgram();
    gl.attachShader(p, compile(gl.VERTEX_SHADER, 'attribute vec2 p; uniform vec2 o;\nvoid main() { gl_Position = vec4(p * 0.05 + o, 0.0, 1.0); }'));
    gl.attachShader(p, compile(gl.FRAGMENT_SHADER, 'precision mediump float; uniform vec4 c;\nvoid main() { gl_FragColor = c; }'));
    gl.linkProgram(p);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1]), gl.STATIC_DRAW);
    window.__drawProgram = { p, o: gl.getUniformLocation(p, 'o'), c: gl.getUniformLocation(p, 'c') };
  }
  const { p, o, c } = window.__drawProgram;
  const pixel = new Uint8Array(4);
  const start = performance.now();
  for (let f = 0; f < frames; f++) {
    gl = canvas.getContext('webgl');
    const vao = gl.getExtension('OES_vertex_array_object');
    gl.getExtension('ANGLE_instanced_arrays');
    if (!vao) throw new Error('no OES_vertex_array_object');
    gl.useProgram(p);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    for (let d = 0; d < draws; d++) {
      gl.uniform2f(o, (d % 20) / 10 - 1, ((d / 20) | 0) / 10 - 1);
      gl.uniform4f(c, d / draws, f / frames, 0.5, 1);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    }
  }
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  return performance.now() - start;
}

// Runs in the page: compiles `count` distinct fragment shaders (distinct in
// every repetition too). asks: each one's status is checked right after its
// compile, as loaders do. Otherwise nobody asks for a shader's status: the
// task ends after the compiles, and the next one (a message on a fresh
// channel) links each shader with one vertex shader and checks only the
// program, so the compiles are waited for on both sides and whatever the
// script does at the end of the compiling task counts.
function compileLoop({ count, tag, asks }) {
  const gl = (window.__compileCanvas || (window.__compileCanvas = document.createElement('canvas'))).getContext('webgl');
  const compile = (type, src) => { const s = gl.createShader(type); gl.shaderSource(s, src); gl.compileShader(s); return s; };
  const kept = [];
  const start = performance.now();
  const vs = asks ? null : compile(gl.VERTEX_SHADER, 'void main() { gl_Position = vec4(0.0); }');
  for (let i = 0; i < count; i++) {
    const s = compile(gl.FRAGMENT_SHADER, 'precision mediump float;\nuniform vec4 tint;\n// ' + tag + '\n' +
      'void main() {\n  gl_FragColor = tint * ' + (i + 1) + '.0 / ' + count + '.0;\n}\n');
    if (!asks) { kept.push(s); continue; }
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(`shader ${i}: ${gl.isContextLost() ? 'context lost' : gl.getShaderInfoLog(s)}`);
    gl.deleteShader(s);
  }
  if (asks) return performance.now() - start;
  return new Promise((resolve, reject) => {
    const boundary = new MessageChannel();
    boundary.port1.onmessage = () => {
      for (const s of kept) {
        const p = gl.createProgram();
        gl.attachShader(p, vs);
        gl.attachShader(p, s);
        gl.linkProgram(p);
        if (!gl.getProgramParameter(p, gl.LINK_STATUS)) return reject(new Error(gl.isContextLost() ? 'context lost' : gl.getProgramInfoLog(p)));
        gl.deleteProgram(p);
        gl.deleteShader(s);
      }
      gl.deleteShader(vs);
      resolve(performance.now() - start);
    };
    boundary.port2.postMessage(0);
  });
}

const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

// A tab whose documents run the script only when their address asks for it.
async function openTab(browser, hookText) {
  const context = await browser.newContext();
  await context.route(`${ORIGIN}/**`, (route) => route.fulfill({ status: 200, contentType: 'text/html', body: '<!doctype html><title>bench</title><body></body>' }));
  const page = await context.newPage();
  await page.addInitScript(installChannel);
  await page.addInitScript({ content: `if (location.search === '?hook') {\n${hookText}\n}` });
  return page;
}

const args = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-background-networking',
  '--disable-component-update', '--no-first-run'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
try {
  const hookText = OTHER_HOOK ? readFileSync(OTHER_HOOK, 'utf8') : hookScript();
  const tabs = [await openTab(browser, hookText), await openTab(browser, hookText)];
  // Each run warms its fresh document up with a short pass before the timed one.
  const loops = [
    ['draw loop (getContext + getExtension every frame)', 0.02, async (page) => {
      await page.evaluate(drawLoop, { frames: 10, draws: DRAWS_PER_FRAME });
      return page.evaluate(drawLoop, { frames: FRAMES, draws: DRAWS_PER_FRAME });
    }],
    ['compile loop (2000 distinct shaders, status asked after each)', 0.10, async (page, tag) => {
      await page.evaluate(compileLoop, { count: 20, tag: 'warm-up ' + tag, asks: true });
      return page.evaluate(compileLoop, { count: SHADERS, tag, asks: true });
    }],
    [`compile loop, status never asked (${LINKED_SHADERS} distinct shaders, linked in the next task)`, 0.10, async (page, tag) => {
      await page.evaluate(compileLoop, { count: 20, tag: 'warm-up ' + tag, asks: false });
      return page.evaluate(compileLoop, { count: LINKED_SHADERS, tag, asks: false });
    }],
  ];
  console.log(`hook bench: ${REPS} repetitions per loop and variant (plus one warm-up), medians`);
  let posted = 0;
  for (const [name, allowed, run] of loops) {
    if (ONLY && !name.startsWith(ONLY)) continue;
    const times = { plain: [], hook: [] };
    for (let rep = 0; rep <= REPS; rep++) {
      const hookTab = rep % 2;
      await Promise.all(tabs.map((tab, i) => tab.goto(ORIGIN + '/' + (i === hookTab ? '?hook' : ''))));
      // Alternate which tab goes first so drift hits both alike.
      for (const i of (rep >> 1) % 2 ? [1, 0] : [0, 1]) {
        const variant = i === hookTab ? 'hook' : 'plain';
        const ms = await run(tabs[i], `rep ${rep} ${variant}`);
        if (rep > 0) times[variant].push(ms);
      }
      posted += await tabs[hookTab].evaluate(() => window.__postedCount());
    }
    const plain = median(times.plain), hook = median(times.hook), ratio = hook / plain;
    const verdict = ratio <= 1 + allowed ? 'within' : 'OVER';
    console.log(`${name}: without ${plain.toFixed(1)} ms, with ${hook.toFixed(1)} ms, ratio ${ratio.toFixed(3)} ` +
      `(${verdict} the ${(allowed * 100).toFixed(0)} % allowance)`);
  }
  console.log(`messages posted by the script during the run: ${posted}`);
} finally {
  await browser.close();
}
