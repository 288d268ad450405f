// The hook script's WebGL side in real Chromium (SwiftShader): context
// requests and descriptions, extensions, shader and program reports, and the
// page's own results with and without the script.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium, openPage, logTexts, shaders, postedIn, parse, html } from './fixtures/hook/harness.mjs';

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const CANVASES = html('<canvas id="a"></canvas><canvas id="b"></canvas><canvas id="d"></canvas>' +
  '<canvas id="e"></canvas><canvas id="f"></canvas><canvas id="g"></canvas>');
const firstLine = (t) => t.split('\n')[0];
const isContextEntry = (t) => /^\[(GL|GL ERROR|CANVAS)\] /.test(t);

describe('context requests', () => {
  // Each step runs in one page in this order; context numbers carry over.
  const steps = [
    ['webgl twice on one canvas gives one entry',
      () => { a.getContext('webgl'); a.getContext('webgl'); },
      ['[GL] context #1 WebGL1 created: getContext("webgl") on canvas#a, requested {}']],
    ['attributes are shown as JSON',
      () => { b.getContext('webgl2', { antialias: false }); },
      ['[GL] context #2 WebGL2 created: getContext("webgl2") on canvas#b, requested {"antialias":false}']],
    ['mixed case is reported in lower case and counts for the lower-case name',
      () => { e.getContext('WebGL'); e.getContext('webgl'); },
      ['[GL ERROR] getContext("webgl") FAILED on canvas#e, requested {}  <-- 3D is NOT available on this PC/driver']],
    ['the prefixed name counts as WebGL; a detached canvas says so',
      () => { document.createElement('canvas').getContext('experimental-webgl'); },
      ['[GL] context #3 WebGL1 created: getContext("experimental-webgl") on canvas (not in DOM), requested {}']],
    ['the same context under another name is not reported again',
      () => { a.getContext('experimental-webgl'); },
      []],
    ['a WebGL request that returns nothing is a failure, with the creation error as reason',
      () => { d.getContext('2d'); d.getContext('webgl'); },
      ['[CANVAS] getContext("2d") on canvas#d 300x150',
        '[GL ERROR] getContext("webgl") FAILED on canvas#d, requested {}, reason: ' +
        'Canvas has an existing context of a different type  <-- 3D is NOT available on this PC/driver']],
    ['webgpu is a canvas entry',
      () => { f.getContext('webgpu'); },
      [/^\[CANVAS\] getContext\("webgpu"\) on canvas#f 300x150( FAILED)?$/]],
    ['unknown types are reported as failed canvas entries, once',
      () => { g.getContext('nonsense'); g.getContext('nonsense'); },
      ['[CANVAS] getContext("nonsense") on canvas#g 300x150 FAILED']],
    ['offscreen canvases, with attributes',
      () => { new OffscreenCanvas(64, 32).getContext('bitmaprenderer', { alpha: false }); },
      ['[CANVAS] getContext("bitmaprenderer") on OffscreenCanvas 64x32 {"alpha":false}']],
    ['offscreen WebGL 2',
      () => { new OffscreenCanvas(8, 4).getContext('webgl2'); },
      ['[GL] context #4 WebGL2 created: getContext("webgl2") on OffscreenCanvas, requested {}']],
  ];

  let page;
  const perStep = [];
  before(async () => {
    page = await openPage(browser, { files: { '/index.html': CANVASES } });
    for (const [, step] of steps) {
      const seen = (await logTexts(page)).length;
      await page.evaluate(step);
      perStep.push((await logTexts(page)).slice(seen).filter(isContextEntry));
    }
  });
  after(async () => { await page?.context().close(); });

  steps.forEach(([name, , expected], i) => {
    it(name, () => {
      const got = perStep[i].map(firstLine);
      assert.equal(got.length, expected.length, JSON.stringify(got));
      expected.forEach((want, j) => (typeof want === 'string' ? assert.equal(got[j], want) : assert.match(got[j], want)));
    });
  });

  it('describes each context in its line order, with WebGL 2 limits only for WebGL 2', async () => {
    const facts = await page.evaluate(() => {
      const gl = a.getContext('webgl'), gl2 = b.getContext('webgl2');
      return { version: gl.getParameter(gl.VERSION), textureSize: gl.getParameter(gl.MAX_TEXTURE_SIZE),
        extensions: gl.getSupportedExtensions().length, extensions2: gl2.getSupportedExtensions().length };
    });
    const entries = (await logTexts(page)).filter((t) => t.startsWith('[GL] context #'));
    const body = (n) => entries[n - 1].split('\n').slice(1);
    const order = ['  VERSION: ', '  GLSL: ', '  VENDOR / RENDERER: ', '  REAL GPU (unmasked): ', '  LIMITS: ',
      '  PRECISION: ', '  ATTRIBUTES (actual): ', '  SUPPORTED EXTENSIONS (', '  CANVAS SIZE: '];
    const limitNames = ['TEXTURE_SIZE', 'CUBE_MAP_TEXTURE_SIZE', 'RENDERBUFFER_SIZE', 'VIEWPORT_DIMS', 'VERTEX_ATTRIBS',
      'VERTEX_UNIFORM_VECTORS', 'FRAGMENT_UNIFORM_VECTORS', 'VARYING_VECTORS', 'TEXTURE_IMAGE_UNITS',
      'VERTEX_TEXTURE_IMAGE_UNITS', 'COMBINED_TEXTURE_IMAGE_UNITS', 'ALIASED_POINT_SIZE_RANGE', 'ALIASED_LINE_WIDTH_RANGE'];
    const limitNames2 = ['3D_TEXTURE_SIZE', 'ARRAY_TEXTURE_LAYERS', 'DRAW_BUFFERS', 'COLOR_ATTACHMENTS', 'SAMPLES',
      'UNIFORM_BUFFER_BINDINGS', 'UNIFORM_BLOCK_SIZE', 'VERTEX_UNIFORM_BLOCKS', 'FRAGMENT_UNIFORM_BLOCKS', 'VARYING_COMPONENTS'];
    const limitsOf = (lines) => Object.fromEntries(lines.find((l) => l.startsWith('  LIMITS: '))
      .slice('  LIMITS: '.length).split(', ').map((kv) => kv.split('=')));

    for (const n of [1, 2, 3, 4]) {
      const lines = body(n);
      assert.deepEqual(lines.map((l) => order.find((p) => l.startsWith(p))), order, `context #${n}:\n${lines.join('\n')}`);
      const limits = limitsOf(lines);
      const webgl2 = n === 2 || n === 4;
      assert.deepEqual(Object.keys(limits), webgl2 ? limitNames.concat(limitNames2) : limitNames);
      assert.match(limits.VIEWPORT_DIMS, /^\d+x\d+$/);
      assert.match(limits.ALIASED_POINT_SIZE_RANGE, /^\d+x\d+$/);
      const precision = lines.find((l) => l.startsWith('  PRECISION: ')).slice('  PRECISION: '.length).split(', ');
      assert.deepEqual(precision.map((p) => p.split('=')[0]), ['vert high_float', 'vert medium_float', 'vert high_int',
        'frag high_float', 'frag medium_float', 'frag high_int']);
      for (const p of precision) assert.match(p, /=(\d+bit\/\d+\.\.\d+|n\/a)$/);
      assert.doesNotThrow(() => JSON.parse(lines[6].slice('  ATTRIBUTES (actual): '.length)));
    }
    assert.ok(!entries.some((t) => t.includes('getContext("webgl") on canvas#e')));
    const first = body(1);
    assert.equal(first[0], '  VERSION: ' + facts.version);
    assert.equal(limitsOf(first).TEXTURE_SIZE, String(facts.textureSize));
    const ext = first[7].match(/^  SUPPORTED EXTENSIONS \((\d+)\): (.*)$/);
    assert.equal(Number(ext[1]), facts.extensions);
    assert.equal(ext[2].split(', ').length, facts.extensions);
    assert.equal(first[8], '  CANVAS SIZE: 300x150');
    assert.equal(body(4)[8], '  CANVAS SIZE: 8x4');
  });

  it('reports each extension once per context; its own query for the renderer stays quiet', async () => {
    const before = (await logTexts(page)).length;
    await page.evaluate(() => {
      const gl = a.getContext('webgl'), gl2 = b.getContext('webgl2');
      gl.getExtension('OES_texture_float');
      gl.getExtension('OES_texture_float');
      gl.getExtension('NO_such_extension');
      gl.getExtension('WEBGL_debug_renderer_info');
      gl2.getExtension('OES_texture_float');
    });
    const ext = (await logTexts(page)).slice(before);
    assert.deepEqual(ext, [
      '[EXT] ctx#1 WebGL1 getExtension("OES_texture_float") -> OK',
      '[EXT] ctx#1 WebGL1 getExtension("NO_such_extension") -> NOT SUPPORTED',
      '[EXT] ctx#1 WebGL1 getExtension("WEBGL_debug_renderer_info") -> OK',
      '[EXT] ctx#2 WebGL2 getExtension("OES_texture_float") -> NOT SUPPORTED',
    ]);
  });

  it('reports a lost and a restored context', async () => {
    await page.evaluate(() => new Promise((resolve) => {
      const lose = a.getContext('webgl').getExtension('WEBGL_lose_context');
      a.addEventListener('webglcontextlost', (ev) => { ev.preventDefault(); setTimeout(() => lose.restoreContext(), 0); });
      a.addEventListener('webglcontextrestored', () => setTimeout(resolve, 0));
      lose.loseContext();
    }));
    const texts = await logTexts(page);
    const lost = texts.filter((t) => t.includes('LOST'));
    assert.equal(lost.length, 1);
    assert.match(lost[0], /^\[GL ERROR\] context #1 LOST( \(.+\))? - GPU reset \/ driver crash \/ too much VRAM$/);
    assert.deepEqual(texts.filter((t) => t.endsWith(' restored')), ['[GL] context #1 restored']);
  });
});

const GOOD_VS = 'attribute vec4 a_pos;\nvoid main() { gl_Position = a_pos; }';
const GOOD_FS = 'precision mediump float;\nuniform vec4 u_color;\nvoid main() { gl_FragColor = u_color; }';
const BAD = 'void main() { this is not glsl; }';
const UNICODE = '// caf\u00e9 \u20ac \u{1F600}\r\nvoid main() {}';

const META = [
  ['#version 300 es\nprecision highp float;\nprecision mediump int;\nprecision  highp  float ;\n#extension GL_OES_standard_derivatives : enable\nvoid main(){}',
    'GLSL 300 es, precision: highp float; mediump int, #extension: GL_OES_standard_derivatives, 6 lines'],
  [' \t#version   100  \r\nvoid main(){}', 'GLSL 100, 2 lines'],
  ['// #version 300 es\nvoid main(){}', 'GLSL 100 (GLSL ES 1.0), 2 lines'],
  ['void main(){}\n#version 310 es\n#version 320 es', 'GLSL 310 es, 3 lines'],
  ['#extension GL_EXT_frag_depth : enable\n#extension GL_EXT_shader_texture_lod : enable\n#extension GL_EXT_frag_depth : require\n',
    'GLSL 100 (GLSL ES 1.0), #extension: GL_EXT_frag_depth, GL_EXT_shader_texture_lod, 4 lines'],
  ['precision lowp sampler2D; precision fancyp float; // precision highp int', 'GLSL 100 (GLSL ES 1.0), precision: lowp sampler2D, 1 lines'],
];

describe('shader reports', () => {
  let page, messages, logs;
  before(async () => {
    page = await openPage(browser, { files: { '/index.html': CANVASES } });
    await page.evaluate(({ GOOD_VS, BAD, UNICODE, metaSources }) => {
      const gl = a.getContext('webgl'), gl2 = b.getContext('webgl2');
      const compile = (ctx, type, src, times = 1) => {
        const s = ctx.createShader(type);
        ctx.shaderSource(s, src);
        for (let i = 0; i < times; i++) ctx.compileShader(s);
        return s;
      };
      compile(gl, gl.VERTEX_SHADER, GOOD_VS);
      compile(gl, gl.VERTEX_SHADER, GOOD_VS);
      compile(gl, gl.FRAGMENT_SHADER, BAD, 5);
      compile(gl, gl.VERTEX_SHADER, 'void main() {}');
      compile(gl, gl.FRAGMENT_SHADER, 'void main() {}');
      compile(gl, gl.FRAGMENT_SHADER, '');
      compile(gl, gl.FRAGMENT_SHADER, 'abc');
      compile(gl, gl.FRAGMENT_SHADER, UNICODE);
      compile(gl2, gl2.VERTEX_SHADER, '#version 300 es\nvoid main() {}');
      const late = gl.createShader(gl.FRAGMENT_SHADER);
      gl.shaderSource(late, 'first text');
      gl.shaderSource(late, '// latest text wins');
      gl.compileShader(late);
      for (const src of metaSources) compile(gl, gl.FRAGMENT_SHADER, src);
    }, { GOOD_VS, BAD, UNICODE, metaSources: META.map(([src]) => src) });
    messages = await shaders(page);
    logs = await logTexts(page);
  });
  after(async () => { await page?.context().close(); });
  const withSource = (src) => messages.filter((m) => m.source === src);

  it('reports a shader that compiles once, however often it is compiled', () => {
    const m = withSource(GOOD_VS);
    assert.equal(m.length, 1);
    assert.equal(m[0].stage, 'vert');
    assert.equal(m[0].description, `[SHADER] VERTEX   #${m[0].hash} (ctx#1 WebGL1) compiled OK | GLSL 100 (GLSL ES 1.0), 2 lines`);
  });

  it('reports a failing shader three times, each with its compiler log', () => {
    const m = withSource(BAD);
    assert.equal(m.length, 3);
    for (const x of m) {
      assert.equal(x.stage, 'frag');
      assert.equal(x.description, `[SHADER] FRAGMENT #${x.hash} (ctx#1 WebGL1) COMPILE FAILED | GLSL 100 (GLSL ES 1.0), 1 lines`);
    }
    const compilerLogs = logs.filter((t) => t.startsWith(`[SHADER ERROR] #${m[0].hash} compiler log:\n  `));
    assert.equal(compilerLogs.length, 3);
    const body = compilerLogs[0].split('\n').slice(1);
    assert.ok(body.length >= 1 && body.every((l) => l.startsWith('  ') && l.trim() !== ''), compilerLogs[0]);
    assert.match(compilerLogs[0], /ERROR/);
  });

  it('keeps vertex and fragment stages of one source apart', () => {
    const m = withSource('void main() {}');
    assert.deepEqual(m.map((x) => x.stage), ['vert', 'frag']);
    assert.equal(m[0].hash, m[1].hash);
    assert.ok(m[1].description.startsWith(`[SHADER] FRAGMENT #${m[0].hash} (ctx#1 WebGL1) compiled OK | `));
  });

  it('hashes UTF-16 code units with FNV-1a and passes the source on unchanged', () => {
    const cases = [['', '811c9dc5', 'GLSL 100 (GLSL ES 1.0), 1 lines'], ['abc', '1a47e90b', 'GLSL 100 (GLSL ES 1.0), 1 lines'],
      [UNICODE, '62e0d87a', 'GLSL 100 (GLSL ES 1.0), 2 lines']];
    for (const [src, hash, meta] of cases) {
      const m = withSource(src);
      assert.equal(m.length, 1, JSON.stringify(src));
      assert.equal(m[0].hash, hash);
      assert.ok(m[0].description.endsWith(' | ' + meta), m[0].description);
    }
    assert.equal(withSource('first text').length, 0);
    assert.equal(withSource('// latest text wins').length, 1);
  });

  it('names the WebGL 2 context and reads the version line', () => {
    const m = withSource('#version 300 es\nvoid main() {}');
    assert.equal(m.length, 1);
    assert.equal(m[0].description, `[SHADER] VERTEX   #${m[0].hash} (ctx#2 WebGL2) compiled OK | GLSL 300 es, 2 lines`);
  });

  it('summarises version, precision statements and extensions', () => {
    for (const [src, meta] of META) {
      const m = withSource(src);
      assert.equal(m.length, 1, JSON.stringify(src));
      assert.ok(m[0].description.endsWith(' | ' + meta), `${JSON.stringify(src)}\n${m[0].description}`);
      assert.ok(!m[0].description.includes('\n'));
    }
  });
});


describe('program reports', () => {
  it('reports a linked program once per context and a failing link every time', async () => {
    const page = await openPage(browser, { files: { '/index.html': CANVASES } });
    try {
      await page.evaluate(({ GOOD_VS, GOOD_FS }) => {
        const build = (gl, sources) => {
          const p = gl.createProgram();
          for (const [type, src] of sources) {
            const s = gl.createShader(gl[type]);
            gl.shaderSource(s, src);
            gl.compileShader(s);
            gl.attachShader(p, s);
          }
          return p;
        };
        const gl = a.getContext('webgl'), gl2 = b.getContext('webgl2');
        const both = [['VERTEX_SHADER', GOOD_VS], ['FRAGMENT_SHADER', GOOD_FS]];
        const p = build(gl, both);
        gl.linkProgram(p);
        gl.linkProgram(p);
        gl.linkProgram(build(gl, both));
        const lonely = build(gl, [['VERTEX_SHADER', GOOD_VS]]);
        gl.linkProgram(lonely);
        gl.linkProgram(lonely);
        gl2.linkProgram(build(gl2, both));
        gl.linkProgram(gl.createProgram());
      }, { GOOD_VS, GOOD_FS });
      const hashOf = Object.fromEntries((await shaders(page)).map((m) => [m.source, m.hash]));
      const vs = hashOf[GOOD_VS], fs = hashOf[GOOD_FS];
      const programs = (await logTexts(page)).filter((t) => t.startsWith('[PROGRAM]'));
      const linked = `vert #${vs} + frag #${fs}\n  attributes (1): a_pos\n  uniforms (1): u_color`;
      assert.equal(programs.length, 5, programs.join('\n---\n'));
      assert.equal(programs[0], `[PROGRAM] #1 (ctx#1 WebGL1) linked OK: ${linked}`);
      for (const [i, n] of [[1, 2], [2, 3]]) {
        assert.ok(programs[i].startsWith(`[PROGRAM] #${n} (ctx#1 WebGL1) LINK FAILED: vert #${vs}\n  linker log: `), programs[i]);
      }
      assert.equal(programs[3], `[PROGRAM] #4 (ctx#2 WebGL2) linked OK: ${linked}`);
      assert.ok(programs[4].startsWith('[PROGRAM] #5 (ctx#1 WebGL1) LINK FAILED: \n  linker log: '), programs[4]);
    } finally {
      await page.context().close();
    }
  });
});

// Uses every wrapped function, including wrong receivers and arguments, and
// returns what the page observed; runs in the page.
async function webglSample() {
  const out = [];
  const attempt = (label, fn) => {
    try { out.push([label, 'ok', fn()]); } catch (e) { out.push([label, 'threw', e.name, e.message]); }
  };
  const canvas = document.createElement('canvas');
  canvas.width = 16; canvas.height = 16;
  const gl = canvas.getContext('webgl', { preserveDrawingBuffer: true });
  attempt('same context again', () => canvas.getContext('webgl') === gl && canvas.getContext('experimental-webgl') === gl);
  attempt('2d after webgl', () => canvas.getContext('2d'));
  attempt('wrong receiver', () => HTMLCanvasElement.prototype.getContext.call({}, '2d'));
  attempt('type that throws', () => canvas.getContext({ toString() { throw new Error('no text'); } }));
  attempt('no arguments', () => canvas.getContext());
  attempt('offscreen webgl2', () => Object.prototype.toString.call(new OffscreenCanvas(4, 4).getContext('webgl2')));
  attempt('2d canvas', () => Object.prototype.toString.call(document.createElement('canvas').getContext('2d', { alpha: false })));

  const shader = (type, src) => {
    const s = gl.createShader(type);
    gl.shaderSource(s, src);
    const r = gl.compileShader(s);
    out.push(['compile', r, gl.getShaderParameter(s, gl.COMPILE_STATUS), gl.getShaderInfoLog(s).length > 0, gl.getShaderSource(s)]);
    return s;
  };
  attempt('bad shader type', () => [gl.createShader(0x1234), gl.getError()]);
  attempt('source on null', () => gl.shaderSource(null, 'x'));
  attempt('compile undefined', () => gl.compileShader(undefined));
  attempt('link null', () => gl.linkProgram(null));
  attempt('extension without a name', () => gl.getExtension());
  const vs = shader(gl.VERTEX_SHADER, 'attribute vec2 p;\nvoid main() { gl_Position = vec4(p, 0.0, 1.0); }');
  const fs = shader(gl.FRAGMENT_SHADER, 'precision mediump float;\nuniform vec4 c;\nvoid main() { gl_FragColor = c; }');
  shader(gl.FRAGMENT_SHADER, '  not a shader\n');
  const prog = gl.createProgram();
  gl.attachShader(prog, vs);
  gl.attachShader(prog, fs);
  out.push(['link', gl.linkProgram(prog), gl.getProgramParameter(prog, gl.LINK_STATUS), gl.getProgramInfoLog(prog)]);
  const broken = gl.createProgram();
  gl.attachShader(broken, vs);
  gl.linkProgram(broken);
  out.push(['broken link', gl.getProgramParameter(broken, gl.LINK_STATUS)]);
  const ext = gl.getExtension('OES_texture_float');
  out.push(['extensions', ext !== null, gl.getExtension('OES_texture_float') === ext, gl.getExtension('NOPE'),
    Object.prototype.toString.call(gl.getExtension('WEBGL_debug_renderer_info'))]);

  gl.useProgram(prog);
  const buf = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, buf);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.uniform4f(gl.getUniformLocation(prog, 'c'), 0.25, 0.5, 0.75, 1);
  gl.drawArrays(gl.TRIANGLES, 0, 3);
  const pixels = new Uint8Array(16 * 16 * 4);
  gl.readPixels(0, 0, 16, 16, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
  out.push(['pixels', Array.from(pixels.slice(0, 8)), pixels.reduce((s, v) => s + v, 0), gl.getError()]);

  attempt('console.warn result', () => console.warn('sample warning', { n: 1 }));
  attempt('console.error result', () => console.error('sample error'));

  if (navigator.gpu) {
    const adapter = await navigator.gpu.requestAdapter();
    out.push(['adapter', adapter === null ? null : Object.prototype.toString.call(adapter)]);
    if (adapter) {
      const device = await adapter.requestDevice();
      const module = device.createShaderModule({ code: '@compute @workgroup_size(1) fn main() {}' });
      out.push(['module', Object.prototype.toString.call(module), (await module.getCompilationInfo()).messages.length]);
      attempt('module without code', () => device.createShaderModule({}));
    }
  }
  return out;
}

describe('page results', () => {
  it('are the same with and without the script', async () => {
    const results = [];
    for (const hook of [false, true]) {
      const page = await openPage(browser, { files: { '/index.html': html('') }, hook });
      try {
        results.push(await page.evaluate(webglSample));
        const posted = await logTexts(page);
        assert.equal(posted.length > 0, hook);
      } finally {
        await page.context().close();
      }
    }
    assert.deepEqual(results[1], results[0]);
    assert.ok(results[0].some(([label, r]) => label === 'wrong receiver' && r === 'threw'));
  });
});

// Runs ahead of the script in the page: every COMPILE_STATUS and
// COMPLETION_STATUS_KHR query that reaches the browser is logged in
// window.__statusCalls as [kind, shader number, answer or in flight].
// parallel: stands in for KHR_parallel_shader_compile, which SwiftShader lacks:
// getExtension returns the extension's constants, and each compile stays "in
// flight" (its completion query answers false) until the page calls
// window.__finishCompiles(); a COMPILE_STATUS read while in flight is a read
// that would have waited for the compile.
function watchStatusQueries(parallel) {
  const COMPLETION = 0x91B1, COMPILE_STATUS = 0x8B81;
  const calls = window.__statusCalls = [];
  const numbers = new WeakMap(), inFlight = new Set();
  let count = 0;
  const number = (s) => { if (!numbers.has(s)) numbers.set(s, ++count); return numbers.get(s); };
  window.__shaderNumber = number;
  window.__finishCompiles = () => inFlight.clear();
  for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    const getParam = proto.getShaderParameter, compile = proto.compileShader, getExt = proto.getExtension;
    proto.getShaderParameter = function (s, p) {
      if (parallel && p === COMPLETION) { calls.push(['completion', number(s), !inFlight.has(s)]); return !inFlight.has(s); }
      const r = getParam.apply(this, arguments);
      if (p === COMPILE_STATUS) calls.push(['status', number(s), inFlight.has(s) ? 'in flight' : r]);
      return r;
    };
    if (!parallel) continue;
    proto.compileShader = function (s) { inFlight.add(s); return compile.apply(this, arguments); };
    proto.getExtension = function (name) {
      if (String(name).toLowerCase() === 'khr_parallel_shader_compile') return { COMPLETION_STATUS_KHR: COMPLETION, MAX_SHADER_COMPILER_THREADS_KHR: 0x91B0 };
      return getExt.apply(this, arguments);
    };
  }
}

describe('compile status', () => {
  // One scenario, played by pages that use the status in different ways; the
  // entries of each shader must be the same whatever the page does.
  // Runs in the page; resolves once the page is done (a later task).
  async function play({ pattern, GOOD_VS, GOOD_FS, BAD }) {
    const gl = a.getContext('webgl');
    const status = (s) => gl.getShaderParameter(s, gl.COMPILE_STATUS);
    const compile = (type, src, s = gl.createShader(type)) => {
      gl.shaderSource(s, src);
      gl.compileShader(s);
      if (pattern === 'asks at once') status(s);
      return s;
    };
    const nextTask = () => new Promise((r) => setTimeout(r, 0));
    const v = compile(gl.VERTEX_SHADER, GOOD_VS), f = compile(gl.FRAGMENT_SHADER, GOOD_FS);
    const b = compile(gl.FRAGMENT_SHADER, BAD);
    for (let i = 0; i < 3; i++) compile(gl.FRAGMENT_SHADER, BAD, b);
    const again = compile(gl.VERTEX_SHADER, GOOD_VS);
    const link = () => { const p = gl.createProgram(); gl.attachShader(p, v); gl.attachShader(p, f); gl.linkProgram(p); };
    if (pattern === 'links in the same task') link();
    if (pattern === 'deletes at once') { gl.deleteShader(again); gl.deleteShader(b); }
    const shadersInTask = window.__posted.filter((m) => m.startsWith('S\n')).length;
    const errors = [gl.getError()];
    await nextTask();
    if (pattern !== 'links in the same task') link();
    errors.push(gl.getError());
    return { shadersInTask, errors };
  }
  const PATTERNS = [
    // [pattern, COMPILE_STATUS queries of the page, of the script, shader messages
    // within the page's task]. The script reads the status of each compile that
    // could be reported (v, f, b's first three, the repeat of GOOD_VS) unless the
    // page's answer or a link gave it; a compile's report is due before the
    // shader's next compile, so b's first three go out within the task.
    ['asks at once', 7, 0, 5],
    ['never asks', 0, 6, 3],
    ['links in the same task', 0, 4, 5],
    ['deletes at once', 0, 6, 3],
  ];
  const expected = (hashOf) => {
    const vs = hashOf[GOOD_VS], fs = hashOf[GOOD_FS], bad = hashOf[BAD];
    const failed = [`S [SHADER] FRAGMENT #${bad} (ctx#1 WebGL1) COMPILE FAILED | GLSL 100 (GLSL ES 1.0), 1 lines`, `L [SHADER ERROR] #${bad} compiler log:`];
    return {
      [vs]: [`S [SHADER] VERTEX   #${vs} (ctx#1 WebGL1) compiled OK | GLSL 100 (GLSL ES 1.0), 2 lines`],
      [fs]: [`S [SHADER] FRAGMENT #${fs} (ctx#1 WebGL1) compiled OK | GLSL 100 (GLSL ES 1.0), precision: mediump float, 3 lines`],
      [bad]: [...failed, ...failed, ...failed],
    };
  };
  // The page's messages as "S description" / "L first line", grouped by shader hash,
  // and the place of the program entry.
  async function entries(page) {
    const messages = (await postedIn(page)).map(parse);
    const hashOf = Object.fromEntries(messages.filter((m) => m.kind === 'S').map((m) => [m.source, m.hash]));
    const byShader = {}, order = [];
    messages.forEach((m, i) => {
      const h = m.kind === 'S' ? m.hash : (m.text.match(/^\[SHADER ERROR\] #(\w{8}) /) || [])[1];
      if (m.text?.startsWith('[PROGRAM]')) order.push(['program', i]);
      if (!h) return;
      (byShader[h] ??= []).push(m.kind === 'S' ? 'S ' + m.description : 'L ' + m.text.split('\n')[0]);
      order.push([h, i]);
    });
    return { byShader, hashOf, order, programs: messages.filter((m) => m.kind === 'L' && m.text.startsWith('[PROGRAM]')) };
  }

  it('waits for a parallel compile to complete before reading its status', async () => {
    const page = await openPage(browser, { files: { '/index.html': CANVASES }, beforeHook: [watchStatusQueries, true] });
    try {
      const seen = await page.evaluate(async ({ GOOD_VS, GOOD_FS, BAD }) => {
        const gl = a.getContext('webgl'), ext = gl.getExtension('KHR_parallel_shader_compile');
        const compile = (type, src) => { const s = gl.createShader(type); gl.shaderSource(s, src); gl.compileShader(s); return s; };
        const shaders = [compile(gl.VERTEX_SHADER, GOOD_VS), compile(gl.FRAGMENT_SHADER, GOOD_FS), compile(gl.FRAGMENT_SHADER, BAD)];
        const shaderMessages = () => window.__posted.filter((m) => m.startsWith('S\n')).length;
        const seen = [];
        // Polls once per task, as a page does per frame; the compiles finish after the second poll.
        for (let poll = 0; ; poll++) {
          await new Promise((r) => setTimeout(r, 0));
          const done = shaders.map((s) => gl.getShaderParameter(s, ext.COMPLETION_STATUS_KHR));
          seen.push(shaderMessages());
          if (done.every(Boolean)) break;
          if (poll === 1) window.__finishCompiles();
        }
        const p = gl.createProgram();
        gl.attachShader(p, shaders[0]);
        gl.attachShader(p, shaders[1]);
        gl.linkProgram(p);
        return seen;
      }, { GOOD_VS, GOOD_FS, BAD });
      assert.deepEqual(seen, [0, 0, 3]);
      const { byShader, hashOf } = await entries(page);
      const want = expected(hashOf);
      want[hashOf[BAD]] = want[hashOf[BAD]].slice(0, 2);
      assert.deepEqual(byShader, want);
      const calls = await page.evaluate(() => window.__statusCalls);
      assert.deepEqual(calls.filter(([k]) => k === 'status'), [['status', 1, true], ['status', 2, true], ['status', 3, false]]);
    } finally {
      await page.context().close();
    }
  });

  for (const [pattern, pageReads, ownReads, inTask] of PATTERNS) {
    it(`keeps every shader's entries and their order when the page ${pattern}`, async () => {
      const page = await openPage(browser, { files: { '/index.html': CANVASES }, beforeHook: watchStatusQueries });
      try {
        const { shadersInTask, errors } = await page.evaluate(play, { pattern, GOOD_VS, GOOD_FS, BAD });
        const { byShader, hashOf, order, programs } = await entries(page);
        assert.deepEqual(byShader, expected(hashOf));
        assert.equal(programs.length, 1);
        assert.match(programs[0].text, new RegExp(`^\\[PROGRAM\\] #1 \\(ctx#1 WebGL1\\) linked OK: vert #${hashOf[GOOD_VS]} \\+ frag #${hashOf[GOOD_FS]}\\n`));
        const programAt = order.find(([k]) => k === 'program')[1];
        for (const h of [hashOf[GOOD_VS], hashOf[GOOD_FS]]) assert.ok(order.filter(([k]) => k === h).every(([, i]) => i < programAt));
        assert.deepEqual(errors, [0, 0]);
        const reads = await page.evaluate(() => window.__statusCalls.filter(([k]) => k === 'status').length);
        assert.equal(reads, pageReads + ownReads);
        assert.equal(shadersInTask, inTask);
      } finally {
        await page.context().close();
      }
    });
  }
});
