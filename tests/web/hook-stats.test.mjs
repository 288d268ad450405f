// The hook script's caps and the 10 s statistics entry that counts past them:
// 2d canvases, a failing shader compiled again and again, and the error cap.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium, openPage, logTexts, shaders, waitForLog, html } from './fixtures/hook/harness.mjs';

const BAD = 'void main() { this is not glsl; }';
const GOOD = 'void main() {}';

describe('caps and statistics', () => {
  let browser, page, texts, messages;
  before(async () => {
    browser = await launchChromium();
    page = await openPage(browser, { files: { '/index.html': html('<canvas id="gl"></canvas>') } });
    await page.evaluate(async ({ BAD, GOOD }) => {
      for (let i = 1; i <= 12; i++) {
        const c = document.createElement('canvas');
        c.id = 'c' + i;
        c.getContext('2d');
        c.getContext('2d');
      }
      const gl = document.getElementById('gl').getContext('webgl');
      const bad = gl.createShader(gl.FRAGMENT_SHADER);
      gl.shaderSource(bad, BAD);
      for (let i = 0; i < 5; i++) gl.compileShader(bad);
      for (let i = 0; i < 2; i++) {
        const good = gl.createShader(gl.FRAGMENT_SHADER);
        gl.shaderSource(good, GOOD);
        gl.compileShader(good);
      }
      for (let i = 1; i <= 299; i++) console.error('e' + i);
      console.warn('w300');
      console.error('e301');
      console.warn('w302');
      const img = new Image();
      await new Promise((resolve) => { img.onerror = resolve; img.src = '/missing.png'; document.body.append(img); });
      Promise.reject(new Error('r304'));
      await new Promise((r) => setTimeout(r, 50));
    }, { BAD, GOOD });
    texts = await waitForLog(page, (t) => t.some((x) => x.startsWith('[STATS]')), 30000);
    messages = await shaders(page);
  });
  after(async () => { await browser?.close(); });

  it('logs ten 2d canvases one by one, then one line for the rest', () => {
    const canvas = texts.filter((t) => t.startsWith('[CANVAS]'));
    assert.deepEqual(canvas, [
      ...Array.from({ length: 10 }, (_, i) => `[CANVAS] getContext("2d") on canvas#c${i + 1} (not in DOM) 300x150`),
      '[CANVAS] more 2d canvases are created, not logged one by one (count is in [STATS])',
    ]);
  });

  it('reports a failing shader three times and a good one once', () => {
    assert.equal(messages.filter((m) => m.source === BAD).length, 3);
    assert.equal(texts.filter((t) => t.startsWith('[SHADER ERROR] ')).length, 3);
    assert.equal(messages.filter((m) => m.source === GOOD).length, 1);
  });

  it('stops error entries at the 301st with one cap line', () => {
    const errors = texts.filter((t) => /^\[(CONSOLE\.\w+|JS ERROR|RES ERROR|JS)\] /.test(t));
    assert.equal(errors.length, 301);
    assert.equal(errors[0], '[CONSOLE.ERROR] e1');
    assert.equal(errors[299], '[CONSOLE.WARN] w300');
    assert.equal(errors[300], '[JS] too many errors, the rest are not logged');
  });

  it('counts everything in the statistics entry', () => {
    const stats = texts.filter((t) => t.startsWith('[STATS]'));
    assert.equal(stats.length, 1);
    assert.match(stats[0], /^\[STATS\] fps \d+\.\d, worst frame \d+\.\d ms, JS heap \d+ MB, GL contexts 1, shaders unique 2 \/ compiles 7 \/ failed 3, programs 0, 2d canvases 12, JS errors 304$/);
    const fps = Number(stats[0].match(/fps (\S+),/)[1]);
    assert.ok(fps > 1 && fps < 1000, stats[0]);
  });
});
