// The kiosk with the real Chromium under Xvfb: the page has the keyboard
// right after the splash (with and without a window manager), browser
// shortcuts and pop-ups never show anything, a page that goes to a missing
// document is told as a failed navigation, and a killed GPU process is
// logged. The start document beside this file reports what the page sees.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  findWindows, launch, prepareRun, readLog, sendCloseCommand, startOpenbox, startXvfb, waitFor, xtool,
  systemChromiumPath,
} from './shell_support.mjs';


const logEntries = (prepared) => {
  const [file] = prepared.logFiles();
  return file ? readLog(file).entries : [];
};
const kioskLines = (prepared) => logEntries(prepared).filter((e) => e.startsWith('[KIOSK] '));

// Top-level windows the browser shows (besides its helpers): under the root
// or inside a window manager's frame, but not the one inside the game window.
async function browserTopLevels(x, game) {
  // A window that goes while the tree is listed fails the listing: list again.
  const { stdout } = await waitFor(() => xtool(x, 'xwininfo', ['-root', '-tree']).catch(() => null), 10000, 'the window tree');
  return stdout.split('\n').filter((line) => /"chromium \(/.test(line) && /\d+x\d+/.test(line))
    .filter((line) => !line.includes(`0x${game.toString(16)}`)).length - 1;
}

async function withKiosk(openbox, body) {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  fs.cpSync(path.join(import.meta.dirname, 'kiosk_page'), path.join(prepared.root, 'page'), { recursive: true });
  const wm = openbox ? await startOpenbox(x, prepared.home) : null;
  const launched = launch(x, prepared, ['--log', path.join(prepared.root, 'page', 'start.html')],
    { browserPath: systemChromiumPath(prepared) });
  try {
    await waitFor(() => logEntries(prepared).includes('[PAGE] navigation completed'), 60000, 'the start page');
    const [game] = await findWindows(x, 'gameClass');
    await body({ x, prepared, launched, game });
  } finally {
    if (launched.child.exitCode === null) {
      await sendCloseCommand(x, (await findWindows(x, 'gameClass'))[0]).catch(() => {});
      await Promise.race([launched.exited, new Promise((resolve) => setTimeout(resolve, 10000))]);
    }
    launched.child.kill('SIGKILL');
    await wm?.stop();
    await x.stop();
    prepared.remove();
  }
}

// Presses a key through the X server and waits until the page has told it.
async function pressSeen(x, prepared, key, seen) {
  const before = kioskLines(prepared).length;
  await xtool(x, 'xdotool', ['key', key]);
  await waitFor(() => kioskLines(prepared).slice(before).includes(`[KIOSK] key ${seen}`), 10000, `${key} at the page`);
}

for (const openbox of [false, true]) {
  test(`the page has the keyboard after the splash and keeps it through every browser shortcut (${openbox ? 'openbox' : 'no window manager'})`, async () => {
    await withKiosk(openbox, async ({ x, prepared, launched, game }) => {
      // No click first: the very first key reaches the page.
      await pressSeen(x, prepared, 'Return', 'Enter');

      const shortcuts = ['ctrl+n', 'ctrl+shift+n', 'ctrl+t', 'F5', 'F12', 'ctrl+w', 'ctrl+p', 'ctrl+s', 'ctrl+f',
        'ctrl+plus', 'ctrl+minus', 'alt+Left', 'ctrl+r', 'ctrl+u', 'shift+Escape', 'ctrl+shift+i', 'F11'];
      for (const shortcut of shortcuts) {
        await xtool(x, 'xdotool', ['key', shortcut]);
        // The game's own keys still reach it right after: nothing took the keyboard.
        await pressSeen(x, prepared, 'space', ' ');
        assert.equal(await browserTopLevels(x, game), 0, `no browser window after ${shortcut}`);
      }
      const entries = logEntries(prepared);
      assert.equal(entries.filter((e) => e.startsWith('[KIOSK] load')).length, 1, 'one load: nothing reloaded');
      assert.equal(entries.filter((e) => e === '[PAGE] navigation completed').length, 1);
      assert.equal(launched.child.exitCode, null, 'the run goes on');

      // A click on the page makes no focus bounce (a window manager that
      // focuses the window it clicks must not take the focus from the page):
      // no blur around the press, also for a second click.
      for (const click of [1, 2]) {
        const before = kioskLines(prepared).length;
        await xtool(x, 'xdotool', ['mousemove', '640', '360', 'click', '1']);
        await pressSeen(x, prepared, 'Return', 'Enter');
        const around = kioskLines(prepared).slice(before);
        assert.ok(around.includes('[KIOSK] pointerdown'), `click ${click}: ${around.join(' | ')}`);
        assert.ok(!around.includes('[KIOSK] blur'), `click ${click}: ${around.join(' | ')}`);
      }

      // A pop-up the page opens never shows (window.open opens none, also
      // from a new frame's window), a window a link opens is closed as it
      // appears, and after either the keyboard is still the page's.
      for (const key of ['o', 'p']) {
        const before = kioskLines(prepared).length;
        await pressSeen(x, prepared, key, key);
        await waitFor(() => kioskLines(prepared).slice(before).includes('[KIOSK] opened false'), 10000,
          `window.open refused (${key})`);
      }
      const closedBefore = logEntries(prepared).filter((e) => e === '[PAGE] closed a new window or tab').length;
      await pressSeen(x, prepared, 'l', 'l');
      // The shell may close the new window before it is ever mapped (and
      // takes the activation from the page): its log line tells it came.
      await waitFor(() => logEntries(prepared).filter((e) => e === '[PAGE] closed a new window or tab').length
        > closedBefore, 10000, 'the window the link opens');
      await waitFor(async () => (await browserTopLevels(x, game)) === 0, 10000, 'the window closed');
      await pressSeen(x, prepared, 'Return', 'Enter');
      await pressSeen(x, prepared, 'space', ' ');

      await sendCloseCommand(x, game);
      const exit = await launched.exited;
      assert.equal(exit.code, 0);
    });
  });
}

test('a missing document the page goes to is a failed navigation, and a killed GPU process is logged', async () => {
  await withKiosk(true, async ({ x, prepared, launched, game }) => {
    await pressSeen(x, prepared, 'm', 'm');
    await waitFor(() => logEntries(prepared).includes('[PAGE ERROR] navigation FAILED (WebErrorStatus 13)'), 10000,
      'the failure line');
    assert.equal(logEntries(prepared).filter((e) => e === '[PAGE] navigation completed').length, 1,
      'only the start page\'s navigation completed');

    // The GPU process: a helper of the browser, found by its own switch.
    const gpu = fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p)).find((p) => {
      try {
        const cmdline = fs.readFileSync(`/proc/${p}/cmdline`, 'utf8');
        return cmdline.includes('--type=gpu-process') && cmdline.includes(prepared.root);
      } catch {
        return false;
      }
    });
    assert.ok(gpu, 'a GPU process runs');
    process.kill(Number(gpu), 'SIGKILL');
    await waitFor(() => logEntries(prepared).includes('[WEBVIEW2 ERROR] GPU PROCESS EXITED (video driver problem?) (kind 6)'),
      10000, 'the GPU line');
  });
});
