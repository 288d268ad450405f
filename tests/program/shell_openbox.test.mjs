// The same program under a real window manager (openbox): no decorations,
// full screen, the splash above the game window and never focused, and the
// window manager's own close command (Alt+F4) ending the run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import {
  developerProgramPath, exitWithin, findWindows, isAllBlack, launch, pictureOverBlack,
  prepareRun, readLog, screenshot, sleep, sourceDir, splashPictureShown, startOpenbox, startXvfb, waitFor, windowGeometry, xtool, windowsOf,
} from './shell_support.mjs';

const at = (start, ms) => sleep(Math.max(0, start + ms - Date.now()));

async function withOpenbox(program, body) {
  const x = await startXvfb(1920, 1080);
  const prepared = prepareRun(program);
  const wm = await startOpenbox(x, prepared.home);
  try {
    await body(x, prepared);
  } finally {
    await wm.stop();
    await x.stop();
    prepared.remove();
  }
}

async function rootProperty(x, name) {
  const { stdout } = await xtool(x, 'xprop', ['-root', name]);
  return stdout;
}

async function windowProperty(x, id, name) {
  const { stdout } = await xtool(x, 'xprop', ['-id', String(id), name]);
  return stdout;
}

test('under openbox the splash plays above the full-screen game window, which Alt+F4 closes', async () => {
  await withOpenbox(undefined, async (x, prepared) => {
    const launched = launch(x, prepared, ['--log']);
    await windowsOf(x, 'SplashClass', launched);
    const start = Date.now();
    const [game] = await findWindows(x, 'gameClass');

    const logo = await splashPictureShown(x, start, await pictureOverBlack(path.join(sourceDir, 'assets', 'logo.png')),
      { phase: 'logo', left: 613, top: 363 });
    assert.equal(logo.count, 0, `logo at (613, 363): ${JSON.stringify(logo.mismatches)}`);

    // The game window has the focus; the splash never took it.
    const active = await rootProperty(x, '_NET_ACTIVE_WINDOW');
    assert.equal(Number(active.match(/window id # (0x[0-9a-f]+)/)[1]), game, active);

    const warning = await splashPictureShown(x, start, await pictureOverBlack(path.join(sourceDir, 'assets', 'warning.png')),
      { phase: 'warning', left: 260, top: 41 });
    assert.equal(warning.count, 0, `warning at (260, 41): ${JSON.stringify(warning.mismatches)}`);

    await at(start, 6300);
    assert.deepEqual(await findWindows(x, 'SplashClass'), []);
    assert.ok(isAllBlack(await screenshot(x)), 'black after the splash');
    assert.deepEqual(await windowGeometry(x, game), { left: 0, top: 0, width: 1920, height: 1080, viewable: true });
    assert.match(await windowProperty(x, game, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0/);
    const state = await windowProperty(x, game, '_NET_WM_STATE');
    assert.match(state, /_NET_WM_STATE_FULLSCREEN/);
    assert.match(state, /_NET_WM_STATE_ABOVE/);

    await xtool(x, 'xdotool', ['key', 'alt+F4']);
    const exit = await exitWithin(launched, 10000);
    assert.equal(exit?.code, 0);
    assert.match(readLog(prepared.logFiles()[0]).entries.at(-1), /^\[SESSION\] end\./);
  });
});

test('under openbox the developer build turns into the undecorated 1440 x 1080 window at (240, 0) on F1', async () => {
  await withOpenbox(developerProgramPath, async (x, prepared) => {
    const launched = launch(x, prepared);
    const [game] = await windowsOf(x, 'gameClass', launched);
    await waitFor(async () => (await windowGeometry(x, game)).viewable, 5000, 'the game window shown');
    await xtool(x, 'xdotool', ['key', 'F1']);
    await waitFor(async () => {
      const geometry = await windowGeometry(x, game);
      return geometry.width === 1440 && geometry.left === 240;
    }, 5000, 'the windowed mode');
    assert.deepEqual(await windowGeometry(x, game), { left: 240, top: 0, width: 1440, height: 1080, viewable: true });
    assert.match(await windowProperty(x, game, '_NET_FRAME_EXTENTS'), /= 0, 0, 0, 0/);
    assert.doesNotMatch(await windowProperty(x, game, '_NET_WM_STATE'), /FULLSCREEN/);
    assert.match(await windowProperty(x, game, '_NET_WM_STATE'), /_NET_WM_STATE_ABOVE/);

    await xtool(x, 'xdotool', ['key', 'alt+F4']);
    assert.equal((await exitWithin(launched, 10000))?.code, 0);
  });
});
