// The game document in the system's Chromium, answered on the content origin
// from the files in assets/ the way the shell answers it.
import { readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const ORIGIN = 'https://quillora.invalid/';
export const SOURCE_DIR = process.env.QUILLORA_SOURCE_DIR
  || path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const ASSETS = path.join(SOURCE_DIR, 'assets');

const SERVED = {
  'game.html': 'text/html; charset=utf-8',
  'm1.ogg': 'audio/ogg', 'm2.ogg': 'audio/ogg', 'm3.ogg': 'audio/ogg', 'm4.ogg': 'audio/ogg', 'm5.ogg': 'audio/ogg',
};

export async function launchBrowser() {
  const args = [
    '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
    '--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--autoplay-policy=no-user-gesture-required',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: '/usr/bin/chromium', args });
}

// Opens game.html in a fresh context. Returns the page and what it did:
// every request it made, every console message and page error, and the
// order of "exit" posts and window.close() calls.
export async function openGame(browser, options = {}) {
  const { viewport = { width: 1280, height: 720 }, hostChannel = false, webgl = true, storage = null,
    gamepad = false, gpu = null, slowFrames = null } = options;
  const context = await browser.newContext({ viewport });
  const requests = [];
  const problems = [];
  context.on('request', (req) => requests.push(req.url()));
  await context.route('https://quillora.invalid/**', async (route) => {
    const name = new URL(route.request().url()).pathname.slice(1);
    const file = path.join(ASSETS, name);
    if (SERVED[name] && existsSync(file)) {
      await route.fulfill({ status: 200, headers: { 'Content-Type': SERVED[name] }, body: readFileSync(file) });
    } else {
      await route.abort('namenotresolved');
    }
  });
  await context.addInitScript(({ hostChannel, webgl, storage, gamepad, gpu, slowFrames }) => {
    window.__calls = [];
    if (storage && location.origin === 'https://quillora.invalid' && !sessionStorage.getItem('seeded')) {
      sessionStorage.setItem('seeded', '1');
      localStorage.clear();
      for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
    }
    if (hostChannel) {
      window.chrome = window.chrome || {};
      window.chrome.webview = {
        postMessage: (m) => window.__calls.push(['post', m, document.getElementById('music').paused]),
      };
    }
    // The shell turns window.close() into closing its game window; a page
    // that the browser itself opened may not close, so record the call instead.
    window.close = () => window.__calls.push(['close']);
    if (!webgl) {
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
        return /webgl/i.test(type) ? null : original.call(this, type, ...rest);
      };
    }
    if (gpu) {
      // WebGL reports this device name instead of SwiftShader's
      const UNMASKED_RENDERER = 0x9246;
      const original = WebGL2RenderingContext.prototype.getParameter;
      WebGL2RenderingContext.prototype.getParameter = function (p) {
        return p === UNMASKED_RENDERER || p === this.RENDERER ? gpu : original.call(this, p);
      };
    }
    if (slowFrames) {
      // Frames come at most every 100 ms while the WebGL canvas shows
      // ('gl'), or always ('all').
      const raf = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (cb) => {
        const gl = document.getElementById('view-gl');
        const slow = slowFrames === 'all' || (gl && !gl.hidden);
        return slow ? setTimeout(() => raf(cb), 100) : raf(cb);
      };
    }
    if (gamepad) {
      // A standard-mapping pad whose buttons and axes the test sets.
      window.__pad = { connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
        buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
      navigator.getGamepads = () => [window.__pad];
    }
  }, { hostChannel, webgl, storage, gamepad, gpu, slowFrames });
  const page = await context.newPage();
  page.on('console', (msg) => problems.push(`console.${msg.type()}: ${msg.text()}`));
  page.on('pageerror', (err) => problems.push(`pageerror: ${err.message}`));
  await page.goto(ORIGIN + 'game.html');
  await page.waitForFunction(() => window.quillora && window.quillora.snapshot().screen === 'title');
  return { context, page, requests, problems };
}

export const snapshot = (page) => page.evaluate(() => window.quillora.snapshot());

// Presses keys until the predicate holds for the snapshot (or time runs out).
export async function waitFor(page, predicate, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const s = await snapshot(page);
    if (predicate(s)) return s;
    if (Date.now() > end) throw new Error(`timed out; last state ${JSON.stringify(s)}`);
    await page.waitForTimeout(50);
  }
}

// A device name of a real GPU, for the WebGL path on a machine without one.
export const HARDWARE_GPU = 'ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 (0x00002504) Direct3D11 vs_5_0 ps_5_0, D3D11)';

// Waits until the page has drawn `count` more frames.
export const framesPass = (page, count) => page.waitForFunction((n) => {
  window.__framesLeft = window.__framesLeft === undefined ? n : window.__framesLeft - 1;
  if (window.__framesLeft > 0) return false;
  delete window.__framesLeft;
  return true;
}, count, { polling: 'raf', timeout: 60000 });

const nearestMote = (s) => {
  let target = null;
  let best = Infinity;
  for (const m of s.motes) {
    const d = Math.hypot(m.x - s.player.x, m.y - s.player.y);
    if (d < best) { best = d; target = m; }
  }
  return target;
};

// Steers the quill with the arrow keys toward the nearest mote (or what
// `aim` picks), dodging the foes that come close (those `shun` picks),
// until the level ends (or `until` holds). Returns the last snapshot. The
// game steps at most 50 ms a frame, so on a starved machine (under 20 fps)
// its time runs slower than the clock: the limit leaves room for that.
export async function playLevelByKeys(page, timeoutMs = 180000, until = () => false,
  { aim = nearestMote, shun = () => true } = {}) {
  const held = new Set();
  const hold = async (keys) => {
    for (const k of held) if (!keys.has(k)) { await page.keyboard.up(k); held.delete(k); }
    for (const k of keys) if (!held.has(k)) { await page.keyboard.down(k); held.add(k); }
  };
  const end = Date.now() + timeoutMs;
  try {
    for (;;) {
      const s = await snapshot(page);
      if (s.screen !== 'play' || until(s)) return s;
      if (Date.now() > end) throw new Error(`level did not end; last state ${JSON.stringify(s)}`);
      const target = aim(s);
      let dx = target ? target.x - s.player.x : 0;
      let dy = target ? target.y - s.player.y : 0;
      for (const f of s.foes) {
        if (!shun(f)) continue;
        const fx = s.player.x - f.x;
        const fy = s.player.y - f.y;
        const d = Math.hypot(fx, fy);
        if (d < 120 && d > 0) { dx += (fx / d) * 400; dy += (fy / d) * 400; }
      }
      const keys = new Set();
      if (dx < -12) keys.add('ArrowLeft');
      if (dx > 12) keys.add('ArrowRight');
      if (dy < -12) keys.add('ArrowUp');
      if (dy > 12) keys.add('ArrowDown');
      await hold(keys);
      await page.waitForTimeout(30);
    }
  } finally {
    await hold(new Set());
  }
}
