// The hook script's page side in real Chromium: the guard, frames, errors and
// console entries, the queue in front of the channel, milestones and WebGPU.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  launchChromium, openPage, postedIn, logTexts, shaders, waitForLog, installChannel, html, ORIGIN, OTHER_ORIGIN,
} from './fixtures/hook/harness.mjs';

let browser;
before(async () => { browser = await launchChromium(); });
after(async () => { await browser?.close(); });

async function withPage(options, fn) {
  const page = await openPage(browser, options);
  try { return await fn(page); } finally { await page.context().close(); }
}

describe('guard', () => {
  it('lets a second copy in the same global do nothing', async () => {
    await withPage({ files: { '/index.html': html('') }, hookTwice: true }, async (page) => {
      const guard = await page.evaluate(() => {
        console.warn('once');
        return [Object.getOwnPropertyDescriptor(window, '__zqHooked'), Object.keys(window).includes('__zqHooked')];
      });
      assert.deepEqual(guard, [{ value: true, writable: false, enumerable: false, configurable: false }, false]);
      const texts = await logTexts(page);
      assert.equal(texts.filter((t) => t.startsWith('[ENV]')).length, 1);
      assert.deepEqual(texts.filter((t) => t.startsWith('[CONSOLE.')), ['[CONSOLE.WARN] once']);
      assert.equal(texts.filter((t) => t.startsWith('[PAGE] DOM ready')).length, 1);
    });
  });
});

describe('frames', () => {
  const FRAME = html('<canvas id="c"></canvas><script>' +
    'console.warn("frame at " + location.origin);' +
    'const gl = c.getContext("webgl"); const s = gl.createShader(gl.VERTEX_SHADER);' +
    'gl.shaderSource(s, "void main() {}"); gl.compileShader(s);' +
    '</script><script>notDefinedInFrame();</script>');
  const files = {
    '/index.html': html(`<iframe src="/frame.html"></iframe><iframe src="${OTHER_ORIGIN}/frame.html"></iframe>` +
      '<script>console.warn("top");</script>'),
    '/frame.html': FRAME,
  };

  it('tag every text and shader description from a frame, same-origin through the top channel', async () => {
    // The same-origin frame has no channel of its own and must use the top's.
    await withPage({ files, channel: 'top+foreign' }, async (page) => {
      const foreign = page.frames().find((f) => f.url().startsWith(OTHER_ORIGIN));
      const sameOrigin = page.frames().find((f) => f.url() === ORIGIN + '/frame.html');
      assert.deepEqual(await postedIn(sameOrigin), []);
      const cases = [
        ['same-origin frame, through the top channel', page, ORIGIN, (t) => t.startsWith('[iframe] ')],
        ['cross-origin frame, its own channel', foreign, OTHER_ORIGIN, () => true],
      ];
      for (const [name, channelFrame, origin, fromFrame] of cases) {
        const texts = (await logTexts(channelFrame)).filter(fromFrame);
        assert.ok(texts.every((t) => t.startsWith('[iframe] ')), name);
        assert.ok(texts.includes(`[iframe] [CONSOLE.WARN] frame at ${origin}`), name);
        assert.equal(texts.filter((t) => t.startsWith('[iframe] [GL] context #1 WebGL1 created: getContext("webgl") on canvas#c')).length, 1, name);
        assert.ok(texts.some((t) => t.startsWith('[iframe] [JS ERROR] Uncaught ReferenceError: notDefinedInFrame')), name);
        assert.ok(!texts.some((t) => /^\[iframe\] \[(ENV|PAGE|STATS)\]/.test(t)), name);
        const s = await shaders(channelFrame);
        assert.equal(s.length, 1, name);
        assert.equal(s[0].description, `[iframe] [SHADER] VERTEX   #${s[0].hash} (ctx#1 WebGL1) compiled OK | GLSL 100 (GLSL ES 1.0), 1 lines`);
        assert.equal(s[0].source, 'void main() {}');
      }
      const own = (await logTexts(page)).filter((t) => !t.startsWith('[iframe] '));
      assert.ok(own.some((t) => t.startsWith('[ENV]')) && own.includes('[CONSOLE.WARN] top'));
      assert.ok(!own.some((t) => t.includes('frame at') || t.startsWith('[GL]') || t.startsWith('[JS ERROR]')));
    });
  });
});

describe('errors and console', () => {
  const files = {
    '/index.html': html(
      '<img src="/missing.png"><link rel="stylesheet" href="/missing.css">' +
      '<script>function boom() { throw new Error("kaput"); } boom();</script>' +
      '<script>function deep(n) { if (n === 0) throw new Error("deep"); deep(n - 1); } deep(20);</script>'),
  };
  let page, texts, seenByConsole;
  before(async () => {
    page = await openPage(browser, { files });
    seenByConsole = [];
    page.on('console', (m) => seenByConsole.push([m.type(), m.text()]));
    await page.evaluate(async () => {
      Promise.reject(new Error('nope'));
      Promise.reject('plain reason');
      Promise.reject({ code: 7 });
      Promise.reject({ message: 'only a message' });
      Promise.reject(null);
      const cyclic = { name: 'loop' };
      cyclic.self = cyclic;
      console.error('a', 1, { b: [2] }, null, undefined, cyclic);
      console.warn(new Error('warned'));
      console.warn('x'.repeat(5000));
      console.warn('y'.repeat(4000));
      await new Promise((r) => setTimeout(r, 100));
    });
    texts = await logTexts(page);
  });
  after(async () => { await page?.context().close(); });

  it('report failed resource loads by src or href', () => {
    assert.ok(texts.includes(`[RES ERROR] failed to load ${ORIGIN}/missing.png`));
    assert.ok(texts.includes(`[RES ERROR] failed to load ${ORIGIN}/missing.css`));
  });

  it('report script errors with place and at most 8 stack lines', () => {
    const kaput = texts.find((t) => t.startsWith('[JS ERROR] Uncaught Error: kaput'));
    assert.match(kaput, new RegExp(`^\\[JS ERROR\\] Uncaught Error: kaput @ ${ORIGIN}/index.html:1:\\d+\\n  Error: kaput\\n      at boom `));
    const deep = texts.find((t) => t.startsWith('[JS ERROR] Uncaught Error: deep'));
    const stack = deep.split('\n').slice(1);
    assert.equal(stack.length, 8, deep);
    assert.ok(stack.every((l) => l.startsWith('  ')));
  });

  it('report unhandled rejections by stack, message or value', () => {
    const rejections = texts.filter((t) => t.startsWith('[JS ERROR] unhandled promise rejection: '))
      .map((t) => t.slice('[JS ERROR] unhandled promise rejection: '.length));
    assert.equal(rejections.length, 5, rejections.join('\n'));
    assert.match(rejections[0], /^Error: nope\n    at /);
    assert.deepEqual(rejections.slice(1), ['plain reason', '{"code":7}', 'only a message', 'null']);
  });

  it('report console errors and warnings from all arguments, long texts cut', () => {
    const consoleTexts = texts.filter((t) => t.startsWith('[CONSOLE.'));
    assert.equal(consoleTexts[0], '[CONSOLE.ERROR] a 1 {"b":[2]} null undefined [object Object]');
    assert.match(consoleTexts[1], /^\[CONSOLE\.WARN\] Error: warned\n    at /);
    assert.equal(consoleTexts[2], '[CONSOLE.WARN] ' + 'x'.repeat(4000) + ' ...(cut)');
    assert.equal(consoleTexts[3], '[CONSOLE.WARN] ' + 'y'.repeat(4000));
  });

  it('leave the saved console functions their full arguments', () => {
    assert.ok(seenByConsole.some(([type, text]) => type === 'warning' && text === 'x'.repeat(5000)));
    assert.ok(seenByConsole.some(([type, text]) => type === 'error' && text.startsWith('a 1 ')));
  });
});

describe('queue before the channel', () => {
  // 600 canvas entries are posted while the document has no channel.
  const files = {
    '/index.html': html('<script>for (let i = 0; i < 600; i++) {' +
      ' const c = document.createElement("canvas"); c.id = "q" + i; c.getContext("bitmaprenderer"); }</script>'),
  };

  it('keeps the first 500 messages and sends them, oldest first, ahead of the next message', async () => {
    await withPage({ files, channel: 'none' }, async (page) => {
      await page.evaluate(installChannel, 'all');
      assert.deepEqual(await postedIn(page), [], 'nothing is sent before a later message');
      await page.evaluate(() => console.warn('go'));
      const posted = await postedIn(page);
      assert.equal(posted.length, 501);
      assert.ok(posted[0].startsWith('L\n[ENV]\n'));
      for (let i = 0; i < 499; i++) {
        assert.equal(posted[1 + i], `L\n[CANVAS] getContext("bitmaprenderer") on canvas#q${i} (not in DOM) 300x150`);
      }
      assert.equal(posted[500], 'L\n[CONSOLE.WARN] go');
      await page.evaluate(() => console.warn('then'));
      assert.deepEqual((await postedIn(page)).slice(501), ['L\n[CONSOLE.WARN] then']);
    });
  });
});

describe('top document entries', () => {
  it('describe the environment, DOM ready and load, in that order', async () => {
    const files = { '/index.html': html('<canvas></canvas><canvas></canvas><script></script><script></script>') };
    await withPage({ files }, async (page) => {
      const facts = await page.evaluate(() => ({
        ua: navigator.userAgent, threads: navigator.hardwareConcurrency, memory: navigator.deviceMemory,
        language: navigator.language, screen: `${screen.width}x${screen.height}`, colorDepth: screen.colorDepth,
        inner: `${innerWidth}x${innerHeight}`, webgpu: !!navigator.gpu,
      }));
      const texts = await waitForLog(page, (t) => t.some((x) => x.startsWith('[PAGE] load')));
      const env = texts[0];
      assert.equal(env, '[ENV]' +
        `\n  userAgent: ${facts.ua}` +
        `\n  cpu threads: ${facts.threads}, deviceMemory: ${facts.memory || '?'} GB, language: ${facts.language}` +
        `\n  screen: ${facts.screen}, devicePixelRatio 1, colorDepth ${facts.colorDepth}` +
        `\n  API: WebGL1=true, WebGL2=true, WebGPU=${facts.webgpu}, OffscreenCanvas=true, WebAudio=true, Gamepad=true`);
      const rest = texts.slice(1).filter((t) => t.startsWith('[PAGE]'));
      assert.equal(rest.length, 2);
      assert.equal(rest[0], `[PAGE] DOM ready: "fixture", 2 <script>, 2 <canvas>, window ${facts.inner}`);
      assert.match(rest[1], /^\[PAGE\] load event, \d+ ms after start$/);
    });
  });
});

describe('WebGPU', () => {
  const WGSL = '@vertex\nfn main() -> @builtin(position) vec4f {\n  return vec4f(0.0); }\n';

  it('reports the adapter or its absence, a failed request, and each WGSL module once', async () => {
    await withPage({ files: { '/index.html': html('') } }, async (page) => {
      const seen = await page.evaluate(async (WGSL) => {
        if (!navigator.gpu) return { gpu: false };
        const failed = await navigator.gpu.requestAdapter({ powerPreference: 'bogus' }).then(() => 'resolved', (e) => e.name);
        const adapter = await navigator.gpu.requestAdapter();
        if (!adapter) return { gpu: true, adapter: null, failed };
        const info = adapter.info;
        const device = await adapter.requestDevice();
        device.createShaderModule({ code: WGSL });
        device.createShaderModule({ code: WGSL });
        device.createShaderModule({ code: '' });
        return {
          gpu: true, failed,
          adapter: `vendor=${info.vendor}, architecture=${info.architecture}, device=${info.device}, description=${info.description}`,
          features: [...adapter.features],
        };
      }, WGSL);
      const texts = await waitForLog(page, (t) => !seen.gpu || t.filter((x) => x.startsWith('[WEBGPU')).length >= 2);
      if (!seen.gpu) {
        assert.ok(!texts.some((t) => t.startsWith('[WEBGPU')));
        return;
      }
      const gpuTexts = texts.filter((t) => t.startsWith('[WEBGPU'));
      assert.equal(seen.failed, 'TypeError');
      assert.match(gpuTexts[0], /^\[WEBGPU ERROR\] requestAdapter failed: TypeError: /);
      if (seen.adapter === null) {
        assert.equal(gpuTexts[1], '[WEBGPU ERROR] requestAdapter() returned null - WebGPU is not available');
        return;
      }
      assert.equal(gpuTexts[1], `[WEBGPU] adapter: ${seen.adapter}, features: ${seen.features.join(', ')}`);
      const modules = await shaders(page);
      assert.deepEqual(modules.map((m) => [m.hash, m.stage, m.source]), [
        [modules[0].hash, 'wgsl', WGSL], ['811c9dc5', 'wgsl', '']]);
      assert.equal(modules[0].description, `[SHADER] WGSL (WebGPU) #${modules[0].hash} | 4 lines`);
      assert.equal(modules[1].description, '[SHADER] WGSL (WebGPU) #811c9dc5 | 1 lines');
    });
  });
});
