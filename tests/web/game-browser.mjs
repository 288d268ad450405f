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
    gamepad = false } = options;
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
  await context.addInitScript(({ hostChannel, webgl, storage, gamepad }) => {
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
    if (gamepad) {
      // A standard-mapping pad whose buttons and axes the test sets.
      window.__pad = { connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
        buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
      navigator.getGamepads = () => [window.__pad];
    }
  }, { hostChannel, webgl, storage, gamepad });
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

// Steers the quill with the arrow keys toward the nearest mote, dodging foes
// that come close, until the level ends (or `until` holds). Returns the last snapshot.
export async function playLevelByKeys(page, timeoutMs = 60000, until = () => false) {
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
      let target = null;
      let best = Infinity;
      for (const m of s.motes) {
        const d = Math.hypot(m.x - s.player.x, m.y - s.player.y);
        if (d < best) { best = d; target = m; }
      }
      let dx = target ? target.x - s.player.x : 0;
      let dy = target ? target.y - s.player.y : 0;
      for (const f of s.foes) {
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
