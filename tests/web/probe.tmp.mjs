import { launchChromium, openPage, postedIn, logTexts, shaders, html, OTHER_ORIGIN } from './fixtures/hook/harness.mjs';
const b = await launchChromium();
const files = {
  '/index.html': html(`<canvas id="c"></canvas><iframe src="/f.html"></iframe><iframe src="${OTHER_ORIGIN}/f.html"></iframe><script>document.getElementById('c').getContext('webgl');</script>`),
  '/f.html': html(`<script>console.warn('in frame'); document.createElement('canvas').getContext('2d');</script>`),
};
const p = await openPage(b, { files, channel: 'top' });
for (const f of p.frames()) console.log(f.url(), (await logTexts(f)).map(t=>t));
console.log(await p.evaluate(() => new Promise(r => { let n=0; const t0=performance.now(); function f(){ if(++n<30) requestAnimationFrame(f); else r([n, performance.now()-t0]); } requestAnimationFrame(f); })));
await b.close();
