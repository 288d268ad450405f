// The game document in real Chromium (SwiftShader WebGL), served on the
// content origin from assets/: what it requests, a whole play session, its
// saved progress, the quit hand-off, the stage fit and the 2D fallback.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  launchBrowser, openGame, snapshot, waitFor, playLevelByKeys, framesPass, HARDWARE_GPU, ORIGIN, SOURCE_DIR,
} from './game-browser.mjs';

const TRACKS = ['m1.ogg', 'm2.ogg', 'm3.ogg', 'm4.ogg', 'm5.ogg'].map((n) => ORIGIN + n);
const SCREENSHOTS = process.env.QUILLORA_UPDATE_SCREENSHOTS === '1' ? path.join(SOURCE_DIR, 'docs', 'screenshots') : null;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const text = (page, id) => page.locator('#' + id).textContent();
// Input is read once per frame, so effects show up a frame or more later.
const textBecomes = (page, id, value) => page.waitForFunction(([i, v]) => document.getElementById(i).textContent === v,
  [id, value], { timeout: 10000 });
const callsMade = (page, count) => page.waitForFunction((n) => window.__calls.length >= n, count, { timeout: 10000 })
  .then(() => page.evaluate(() => window.__calls));
const stored = (page) => page.evaluate(() => ({
  music: localStorage.getItem('quillora_music'),
  level: localStorage.getItem('quillora_level'),
  manna: localStorage.getItem('quillora_manna'),
}));
const musicPaused = (page) => page.evaluate(() => document.getElementById('music').paused);

test('a scripted session plays from title to quit without a single console message', async () => {
  const { context, page, requests, problems } = await openGame(browser, { hostChannel: true, gpu: HARDWARE_GPU });
  try {
    // only the document and its title track while loading, m1.ogg first
    await page.waitForTimeout(800);
    assert.deepEqual(requests.slice(0, 2), [ORIGIN + 'game.html', ORIGIN + 'm1.ogg']);
    const s0 = await snapshot(page);
    // WebGL first on a GPU; only a trial that measured it under 50 fps (this
    // machine's SwiftShader when it is loaded) may have handed over already.
    const first = s0.rendererTried[0];
    assert.ok(first ? first.renderer === 'webgl2' && first.fps < 50 : s0.renderer === 'webgl2', JSON.stringify(s0));
    assert.equal(await musicPaused(page), false, 'the title theme plays');
    if (SCREENSHOTS) {
      mkdirSync(SCREENSHOTS, { recursive: true });
      await page.waitForTimeout(1200);
      await page.screenshot({ path: path.join(SCREENSHOTS, 'title.png') });
    }

    // Enter on the selected Play starts level 1 with its own track
    await page.keyboard.press('Enter');
    const playing = await waitFor(page, (s) => s.screen === 'play');
    assert.equal(playing.level, 1);
    await waitFor(page, () => requests.includes(ORIGIN + 'm2.ogg'));
    assert.match(await page.evaluate(() => document.getElementById('music').src), /\/m2\.ogg$/);

    // Escape pauses and resumes
    await page.keyboard.press('Escape');
    await waitFor(page, (s) => s.screen === 'paused');
    await page.keyboard.press('Escape');
    await waitFor(page, (s) => s.screen === 'play');

    if (SCREENSHOTS) {
      await page.waitForFunction(() => !document.getElementById('banner').classList.contains('show'), null,
        { timeout: 30000 });
      await playLevelByKeys(page, 90000, (s) => s.gathered >= 3);
      await page.screenshot({ path: path.join(SCREENSHOTS, 'level.png') });
    }

    const end = await playLevelByKeys(page);
    assert.equal(end.screen, 'result');
    const won = end.gathered === end.target;
    assert.ok(won || end.lives === 0, `a level ends won or lost: ${JSON.stringify(end)}`);

    // what the game shows is what it keeps: a cleared level's manna, none of a lost attempt
    // (a first attempt lost keeps nothing at all, which reads back as a fresh start)
    const kept = await stored(page);
    let keys = { ...kept, manna: kept.manna ?? '0', level: kept.level ?? '1' };
    assert.equal(keys.manna, await text(page, 'hud-manna'));
    if (won) assert.ok(Number(keys.manna) >= end.gathered, 'every mote is worth at least one manna');
    else assert.equal(keys.manna, '0');
    assert.equal(keys.level, won ? '2' : '1');
    // the best chain shown is the one that counted: capped like the HUD's
    const chain = (await text(page, 'result-text')).match(/best chain \u00d7(\d+)/);
    if (chain) assert.ok(Number(chain[1]) <= 5, await text(page, 'result-text'));

    // the mouse takes us back to the title, which shows the same numbers
    await page.click('#result [data-action="title"]');
    await waitFor(page, (s) => s.screen === 'title');
    assert.equal(await text(page, 'title-manna'), keys.manna);
    assert.equal(await text(page, 'title-unlocked'), keys.level);
    assert.match(await text(page, 'title-level-name'), won ? /^Level 2 / : /^Level 1 /, 'Play offers what comes next');

    // Music off: pointed at, pressed by keyboard, kept, and the element falls silent
    await page.hover('#music-button');
    await page.waitForFunction(() => document.getElementById('music-button').classList.contains('sel'));
    await page.keyboard.press('Enter');
    await textBecomes(page, 'music-button', 'Music: Off');
    keys = await stored(page);
    assert.equal(keys.music, 'off');
    assert.equal(await musicPaused(page), true);
    await page.keyboard.press('Enter');
    await textBecomes(page, 'music-button', 'Music: On');
    assert.equal((await stored(page)).music, 'on');
    assert.equal(await musicPaused(page), false);

    // Quit: music paused, then "exit" posted, then window.close()
    await page.click('#title [data-action="quit"]');
    assert.deepEqual(await callsMade(page, 2), [['post', 'exit', true], ['close']]);

    assert.deepEqual(requests.filter((u) => !TRACKS.includes(u) && u !== ORIGIN + 'game.html'), []);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('without the host channel quit just closes the window', async () => {
  const { context, page, problems } = await openGame(browser);
  try {
    await page.keyboard.press('ArrowUp'); // wraps from Play to Quit
    await page.keyboard.press('Enter');
    assert.deepEqual(await callsMade(page, 1), [['close']]);
    assert.equal(await musicPaused(page), true);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('saved progress is read back, and broken values fall back to a fresh start', async () => {
  const cases = [
    { storage: { quillora_music: 'off', quillora_level: '3', quillora_manna: '57' },
      shown: { unlocked: '3', manna: '57', music: 'Music: Off', level: /^Level 3 /, paused: true } },
    { storage: { quillora_music: 'loud', quillora_level: 'x', quillora_manna: '-4' },
      shown: { unlocked: '1', manna: '0', music: 'Music: On', level: /^Level 1 /, paused: false } },
    { storage: { quillora_level: '99' },
      shown: { unlocked: '8', manna: '0', music: 'Music: On', level: /^Level 8 /, paused: false } },
  ];
  for (const { storage, shown } of cases) {
    const { context, page, requests, problems } = await openGame(browser, { storage });
    try {
      assert.equal(await text(page, 'title-unlocked'), shown.unlocked);
      assert.equal(await text(page, 'title-manna'), shown.manna);
      assert.equal(await text(page, 'music-button'), shown.music);
      assert.match(await text(page, 'title-level-name'), shown.level);
      assert.equal(await musicPaused(page), shown.paused);
      // the chosen level is what Play starts; with music off no new track loads
      await page.keyboard.press('Enter');
      const s = await waitFor(page, (x) => x.screen === 'play');
      assert.equal(String(s.level), shown.unlocked);
      if (shown.paused) {
        await page.waitForTimeout(300);
        assert.deepEqual(requests.filter((u) => u.endsWith('.ogg') && u !== ORIGIN + 'm1.ogg'), []);
      }
      assert.deepEqual(problems, [], JSON.stringify(storage));
    } finally {
      await context.close();
    }
  }
});

test('the stage fills the window at other sizes and aspect ratios, and follows resizes', async () => {
  // on a GPU, which draws at the full resolution
  const { context, page, problems } = await openGame(browser, { viewport: { width: 1920, height: 1080 }, gpu: HARDWARE_GPU });
  try {
    for (const size of [{ width: 1920, height: 1080 }, { width: 1000, height: 800 }, { width: 1600, height: 600 }]) {
      await page.setViewportSize(size);
      await page.waitForFunction((w) => document.querySelector('canvas:not([hidden])').width === w, size.width,
        { timeout: 5000 }).catch(() => {});
      const box = await page.evaluate(() => {
        const r = document.getElementById('stage').getBoundingClientRect();
        const c = document.querySelector('canvas:not([hidden])');
        return { x: r.left, y: r.top, w: r.width, h: r.height, cw: c.width, ch: c.height };
      });
      assert.ok(Math.abs(box.x) < 0.5 && Math.abs(box.y) < 0.5, JSON.stringify(box));
      assert.ok(Math.abs(box.w - size.width) < 0.5 && Math.abs(box.h - size.height) < 0.5, JSON.stringify(box));
      // the canvas draws at the window's own resolution, not a stretched 1280 x 720
      assert.equal(box.cw, size.width);
      assert.equal(box.ch, size.height);
    }
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('without WebGL the 2D canvas takes over and the game plays by mouse and gamepad', async () => {
  const { context, page, problems } = await openGame(browser, { webgl: false, gamepad: true });
  try {
    const s0 = await snapshot(page);
    assert.equal(s0.renderer, '2d');
    assert.equal(await page.locator('#view-2d').isVisible(), true);
    assert.equal(await page.locator('#view-gl').isVisible(), false);

    // gamepad A on Play
    const setPad = (fn) => page.evaluate(fn);
    await setPad(() => { window.__pad.buttons[0] = { pressed: true, value: 1 }; });
    await waitFor(page, (s) => s.screen === 'play');
    await setPad(() => { window.__pad.buttons[0] = { pressed: false, value: 0 }; });

    // the left stick moves the quill left
    const before = await snapshot(page);
    await setPad(() => { window.__pad.axes = [-1, 0, 0, 0]; });
    const moved = await waitFor(page, (s) => s.player.x < before.player.x - 60);
    await setPad(() => { window.__pad.axes = [0, 0, 0, 0]; });
    assert.ok(Math.abs(moved.player.y - before.player.y) < 30, 'a sideways stick moves sideways');

    // holding the mouse steers the quill onto a mote
    const target = moved.motes[0];
    await page.mouse.move(target.x, target.y);
    await page.mouse.down();
    const got = await waitFor(page, (s) => s.gathered > 0 || s.screen !== 'play');
    await page.mouse.up();
    assert.ok(got.gathered > 0, JSON.stringify(got));

    // gamepad Start pauses
    await setPad(() => { window.__pad.buttons[9] = { pressed: true, value: 1 }; });
    await waitFor(page, (s) => s.screen === 'paused');
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('the renderer is the one that measures fastest here; a software rasteriser starts on the 2D canvas', async () => {
  const cases = [
    // this machine's SwiftShader, named as it is: 2D first, WebGL at half resolution on trial
    { options: {}, first: { renderer: '2d', rendererWhy: 'software GL' }, last: 'fastest' },
    { options: { gpu: HARDWARE_GPU }, first: { renderer: 'webgl2', rendererWhy: '' }, last: null },
    // a GPU too slow in WebGL gives way to a faster 2D canvas, but not to one that is no faster
    // (which of the two measures faster is left to the figures: on a loaded machine the 2D
    // canvas may be as slow as the throttled WebGL)
    { options: { gpu: HARDWARE_GPU, slowFrames: 'gl' }, first: { renderer: 'webgl2', rendererWhy: '' }, last: 'slow GL' },
    { options: { gpu: HARDWARE_GPU, slowFrames: 'all' }, first: { renderer: 'webgl2', rendererWhy: '' },
      last: 'slow GL' },
  ];
  const viewport = { width: 640, height: 360 };
  for (const { options, first, last } of cases) {
    const { context, page, problems } = await openGame(browser, { viewport, ...options });
    try {
      const pick = (s) => ({ renderer: s.renderer, rendererWhy: s.rendererWhy });
      // On a loaded machine the first turn of the trial may be over already.
      const opened = await snapshot(page);
      const [firstTried] = opened.rendererTried;
      assert.deepEqual(firstTried ? { renderer: firstTried.renderer, rendererWhy: firstTried.why } : pick(opened), first,
        JSON.stringify(options));
      if (last) {
        const s = await waitFor(page, (x) => x.rendererTrial === 'done', 90000);
        const tried = s.rendererTried;
        // a later turn must be clearly faster to win
        const won = tried.length > 1 && tried[1].fps > tried[0].fps * 1.1 ? tried[1] : tried[0];
        if (last === 'fastest') {
          assert.equal(tried[0].renderer, '2d');
          if (tried.length > 1) assert.deepEqual([tried[1].renderer, tried[1].scale], ['webgl2', 0.5]);
          assert.deepEqual([s.renderer, s.renderScale], [won.renderer, won.scale], JSON.stringify(tried));
          assert.equal(s.rendererWhy, 'software GL');
        } else {
          assert.deepEqual([tried.length, tried[1].renderer, tried[1].why], [2, '2d', last], JSON.stringify(tried));
          assert.deepEqual(pick(s), { renderer: won.renderer, rendererWhy: won.why },
            `${JSON.stringify(options)} ${JSON.stringify(tried)}`);
        }
      }
      const now = await snapshot(page);
      const canvas = await page.evaluate(() => {
        const c = document.querySelector('canvas:not([hidden])');
        return { id: c.id, width: c.width };
      });
      assert.deepEqual(canvas, { id: now.renderer === '2d' ? 'view-2d' : 'view-gl', width: viewport.width * now.renderScale });
      assert.deepEqual(problems, [], JSON.stringify(options));
    } finally {
      await context.close();
    }
  }
});

test('a blur while the mouse button is held keeps steering; a real loss of focus lets go and pauses', async () => {
  const { context, page, problems } = await openGame(browser);
  try {
    await page.keyboard.press('Enter');
    const start = await waitFor(page, (s) => s.screen === 'play');
    const y = start.player.y;

    // the press, then the blur that a click's focus hand-over brings
    await page.mouse.move(150, y);
    await page.mouse.down();
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await waitFor(page, (s) => s.player.x < 260, 10000);

    // focus really gone (another window has the keyboard): the press is
    // let go and the game pauses
    await page.evaluate(() => { document.hasFocus = () => false; });
    await page.mouse.move(1200, y);
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    const paused = await waitFor(page, (s) => s.screen === 'paused', 10000);
    assert.ok(paused.player.x < 1000, `the quill stopped: ${paused.player.x}`);

    // focus back: still paused until the player resumes; the button still
    // held then steers again
    await page.evaluate(() => { delete document.hasFocus; window.dispatchEvent(new Event('focus')); });
    await framesPass(page, 30);
    assert.equal((await snapshot(page)).screen, 'paused');
    await page.keyboard.press('Escape');
    await waitFor(page, (s) => s.screen === 'play');
    await page.mouse.move(1180, y + 10);
    await waitFor(page, (s) => s.player.x > 1100, 10000);
    await page.mouse.up();
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('a spurious blur from a click does not pause; a blur that lasts does', async () => {
  const { context, page, problems } = await openGame(browser);
  try {
    await page.keyboard.press('Enter');
    await waitFor(page, (s) => s.screen === 'play');
    // focus is back at once, as after a click's hand-over
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await framesPass(page, 30);
    assert.equal((await snapshot(page)).screen, 'play');
    await page.evaluate(() => { document.hasFocus = () => false; window.dispatchEvent(new Event('blur')); });
    await waitFor(page, (s) => s.screen === 'paused', 10000);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

// The text of the selected menu button.
const selectedItem = (page) => page.evaluate(() => {
  const items = Array.from(document.querySelectorAll('section:not([hidden]) .item.sel'));
  return items.map((b) => b.textContent).join('|');
});
// The centre of a button of a section that is hidden now, measured by
// showing the section for a moment (layout only: no frame is drawn between).
const centreOfHidden = (page, selector) => page.evaluate((sel) => {
  const button = document.querySelector(sel);
  const section = button.closest('section');
  const wasHidden = section.hidden;
  section.hidden = false;
  const r = button.getBoundingClientRect();
  section.hidden = wasHidden;
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}, selector);

test('menus open with their default button: a resting pointer selects nothing until it moves', async () => {
  const { context, page, problems } = await openGame(browser);
  try {
    // the pause menu opens beneath a pointer resting on "Restart level"
    await page.keyboard.press('Enter');
    await waitFor(page, (s) => s.screen === 'play');
    const restart = await centreOfHidden(page, '#pause [data-action="restart"]');
    await page.mouse.move(restart.x, restart.y);
    await page.keyboard.press('Escape');
    await waitFor(page, (s) => s.screen === 'paused');
    await framesPass(page, 10);
    assert.equal(await selectedItem(page), 'Resume');
    // Esc then Enter: resumed, not restarted
    await page.keyboard.press('Enter');
    const resumed = await waitFor(page, (s) => s.screen === 'play');
    assert.equal(resumed.level, 1);

    // once the pointer moves, it selects the button under it
    await page.keyboard.press('Escape');
    await waitFor(page, (s) => s.screen === 'paused');
    await page.mouse.move(restart.x + 6, restart.y + 2);
    await page.waitForFunction(() => document.querySelector('#pause .item.sel')?.dataset.action === 'restart');

    // a new start with the pointer resting where "Quit" is: Play stays selected
    await page.keyboard.press('Escape');
    const quitSpot = await centreOfHidden(page, '#title [data-action="quit"]');
    await page.mouse.move(quitSpot.x, quitSpot.y);
    await page.reload();
    await waitFor(page, (s) => s.screen === 'title');
    await framesPass(page, 10);
    assert.equal(await selectedItem(page), 'Play');
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('the level banner waits behind the pause menu and shows again on resume', async () => {
  const { context, page, problems } = await openGame(browser);
  try {
    const banner = () => page.evaluate(() => {
      const b = document.getElementById('banner');
      return { shown: b.classList.contains('show'), text: b.textContent };
    });
    await page.keyboard.press('Enter');
    await waitFor(page, (s) => s.screen === 'play');
    const atStart = await banner();
    assert.equal(atStart.shown, true);
    assert.match(atStart.text, /Gather every golden mote/);
    await page.keyboard.press('Escape');
    await waitFor(page, (s) => s.screen === 'paused');
    await framesPass(page, 2);
    assert.equal((await banner()).shown, false, 'hidden behind the pause menu');
    // longer paused than the banner lasts: its time stands still
    await framesPass(page, 300);
    assert.equal((await banner()).shown, false);
    await page.keyboard.press('Escape');
    await waitFor(page, (s) => s.screen === 'play');
    await framesPass(page, 2);
    assert.deepEqual(await banner(), atStart);
    // and it still goes away by itself
    await page.waitForFunction(() => !document.getElementById('banner').classList.contains('show'), null,
      { timeout: 30000 });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('manna counts only from a cleared level: a restarted or abandoned attempt keeps none', async () => {
  const { context, page, problems } = await openGame(browser, { storage: { quillora_manna: '10' } });
  try {
    const hudManna = () => text(page, 'hud-manna').then(Number);
    for (const leave of ['restart', 'title']) {
      if (leave === 'title' || (await snapshot(page)).screen === 'title') {
        await page.keyboard.press('Enter');
        await waitFor(page, (s) => s.screen === 'play');
      }
      const s = await playLevelByKeys(page, 180000, (x) => x.gathered >= 2);
      assert.equal(s.screen, 'play', JSON.stringify(s));
      assert.ok(await hudManna() >= 12, 'the attempt\'s manna shows while it lasts');
      assert.equal((await stored(page)).manna, '10');
      await page.keyboard.press('Escape');
      await waitFor(page, (x) => x.screen === 'paused');
      await page.click(`#pause [data-action="${leave}"]`);
      const after = await waitFor(page, (x) => x.screen === (leave === 'restart' ? 'play' : 'title'));
      assert.equal(after.manna, 10, leave);
      assert.equal((await stored(page)).manna, '10', leave);
      await textBecomes(page, leave === 'restart' ? 'hud-manna' : 'title-manna', '10');
    }
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('a lost level names what caught the quill, keeps none of its manna and says so', async () => {
  // Lantern Hollow has thorns and a shade: the quill goes after the shade
  const { context, page, problems } = await openGame(browser, { storage: { quillora_level: '3', quillora_manna: '7' } });
  try {
    await page.keyboard.press('Enter');
    await waitFor(page, (s) => s.screen === 'play' && s.level === 3);
    // the pointer rests where the result's "Title" will be
    const titleSpot = await centreOfHidden(page, '#result [data-action="title"]');
    await page.mouse.move(titleSpot.x, titleSpot.y);
    const shade = (s) => s.foes.find((f) => f.kind === 'seeker') || null;
    const end = await playLevelByKeys(page, 270000, () => false, { aim: shade, shun: (f) => f.kind !== 'seeker' });
    assert.equal(end.screen, 'result');
    await framesPass(page, 10);
    assert.equal(await selectedItem(page), 'Try again', 'the default button, not the one under the resting pointer');
    assert.equal(end.lives, 0, JSON.stringify(end));
    assert.equal(await text(page, 'result-heading'), 'A shade caught you');
    assert.match(await text(page, 'result-text'), /Manna is kept only when a level is cleared\./);
    assert.equal(await text(page, 'hud-manna'), '7');
    assert.equal((await stored(page)).manna, '7');
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
