// The program under a tiling window manager (i3 on Xvfb): i3 keeps one
// full-screen window a workspace, so every other window of ours that asked
// for full screen (the splash, the browser's own window before the shell
// takes it in) would take the state from the game window. The game window
// stays full screen over i3's bar, through the splash, the browser and
// another program's window; the splash floats above it at the screen's size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  exitWithin, findWindows, launch, pictureOverBlack, prepareRun, readLog, sendCloseCommand, sourceDir,
  splashPictureShown, startXvfb, systemChromiumPath, waitFor, windowGeometry, windowsOf, xtool,
} from './shell_support.mjs';

const i3Config = `# i3 config file (v4)
font pango:monospace 8
bar {
    status_command while :; do echo status; sleep 60; done
}
`;

async function startI3(x, home) {
  const config = path.join(home, 'i3.conf');
  fs.writeFileSync(config, i3Config);
  let stderr = '';
  const wm = spawn('i3', ['-c', config], {
    env: { ...process.env, DISPLAY: x.display, HOME: home },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  wm.stderr.on('data', (chunk) => (stderr += chunk));
  const stop = async () => {
    if (wm.exitCode === null && wm.signalCode === null) {
      wm.kill('SIGTERM');
      await new Promise((resolve) => wm.on('exit', resolve));
    }
  };
  try {
    // Ready once its bar shows (the bar comes after i3 took the screen).
    await waitFor(async () => {
      if (wm.exitCode !== null) throw new Error(`i3 ended with ${wm.exitCode}: ${stderr}`);
      return (await findWindows(x, 'bar-0')).length > 0;
    }, 20000, 'i3 and its bar');
  } catch (error) {
    await stop();
    throw error;
  }
  return { stop };
}

const fullScreen = async (x, id) =>
  (await xtool(x, 'xprop', ['-id', String(id), '_NET_WM_STATE'])).stdout.includes('_NET_WM_STATE_FULLSCREEN');

// The root's children, top-most first, and the one holding a window.
async function stackingOrder(x) {
  const { stdout } = await xtool(x, 'xwininfo', ['-root', '-children']);
  return [...stdout.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((match) => Number(match[1]));
}
async function topLevelOf(x, id) {
  for (;;) {
    const { stdout } = await xtool(x, 'xwininfo', ['-id', String(id), '-children']);
    const parent = Number(stdout.match(/Parent window id: (0x[0-9a-f]+)/)[1]);
    if (stdout.match(/Root window id: (0x[0-9a-f]+)/)[1] === stdout.match(/Parent window id: (0x[0-9a-f]+)/)[1])
      return id;
    id = parent;
  }
}

const whole = { left: 0, top: 0, width: 1920, height: 1080, viewable: true };

// Full screen at the monitor's size, above i3's bar.
async function assertGameCoversTheScreen(x, game, when) {
  await waitFor(async () => await fullScreen(x, game)
    && JSON.stringify(await windowGeometry(x, game)) === JSON.stringify(whole), 10000, `the game full screen ${when}`);
  const [bar] = await findWindows(x, 'bar-0');
  const order = await stackingOrder(x);
  assert.ok(order.indexOf(await topLevelOf(x, game)) < order.indexOf(await topLevelOf(x, bar)),
    `the game window above i3's bar ${when}`);
}

test('under i3 the game window stays full screen through the splash, the browser and another window', async (t) => {
  const x = await startXvfb(1920, 1080);
  const prepared = prepareRun();
  let wm;
  try {
    try {
      wm = await startI3(x, prepared.home);
    } catch (error) {
      t.skip(`i3 cannot start here: ${error.message}`);
      return;
    }
    const launched = launch(x, prepared, ['--log'], { browserPath: systemChromiumPath(prepared) });
    try {
      const [splash] = await windowsOf(x, 'SplashClass', launched);
      const start = Date.now();
      const [game] = await findWindows(x, 'gameClass');
      // Floating over the game window at the screen's size, never full screen itself.
      const logo = await splashPictureShown(x, start, await pictureOverBlack(path.join(sourceDir, 'assets', 'logo.png')),
        { phase: 'logo', left: 613, top: 363 });
      assert.equal(logo.count, 0, `logo at (613, 363): ${JSON.stringify(logo.mismatches)}`);
      assert.deepEqual(await windowGeometry(x, splash), whole);
      assert.equal(await fullScreen(x, splash), false, 'the splash asks for no full screen');
      await assertGameCoversTheScreen(x, game, 'during the splash');

      const entries = () => prepared.logFiles().flatMap((file) => readLog(file).entries);
      await waitFor(() => entries().includes('[PAGE] navigation completed'), 60000, 'the game page');
      await assertGameCoversTheScreen(x, game, 'with the page');

      const other = spawn('xev', ['-name', 'another program'], { env: { ...process.env, DISPLAY: x.display }, stdio: 'ignore' });
      try {
        // Taken in by i3 (it tiles it behind the full-screen game window).
        await waitFor(async () => {
          const found = await xtool(x, 'xdotool', ['search', '--name', '^another program$']).catch(() => ({ stdout: '' }));
          const id = Number(found.stdout.split('\n')[0]);
          const { stdout } = await xtool(x, 'xprop', ['-root', '_NET_CLIENT_LIST']);
          return id && stdout.includes(`0x${id.toString(16)}`);
        }, 10000, 'the other window managed');
        await assertGameCoversTheScreen(x, game, 'after another window opened');
      } finally {
        other.kill();
      }

      await sendCloseCommand(x, game);
      assert.equal((await exitWithin(launched, 15000))?.code, 0);
    } finally {
      launched.child.kill('SIGKILL');
    }
  } finally {
    await wm?.stop();
    await x.stop();
    prepared.remove();
  }
});
