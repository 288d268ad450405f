// Scaled and small screens: the splash pictures keep their intended physical
// size at the desktop's scale (Xft.dpi) and shrink to fit a screen smaller
// than they are, whole; the page sees the screen in CSS pixels at the
// desktop's one device pixel ratio, whatever else the environment says.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  exitWithin, findWindows, launch, prepareRun, sendCloseCommand, startXvfb, systemChromiumPath, waitFor, windowsOf,
  xtool,
} from './shell_support.mjs';
import { near, pictureBounds, setDesktopDpi } from './splash_bounds.mjs';

const cases = [
  { what: '2x (3840 x 2160, Xft.dpi 192)', width: 3840, height: 2160, dpi: 192,
    logo: { left: 1227, top: 726, width: 1386, height: 708 }, warning: { left: 520, top: 82, width: 2800, height: 1996 } },
  { what: '1.5x (2880 x 1620, Xft.dpi 144)', width: 2880, height: 1620, dpi: 144,
    logo: { left: 920, top: 544, width: 1040, height: 531 }, warning: { left: 390, top: 61, width: 2100, height: 1497 } },
  { what: '1x at 1280 x 720', width: 1280, height: 720,
    logo: { left: 293, top: 183, width: 693, height: 354 }, warning: { left: 135, top: 0, width: 1010, height: 720 } },
  { what: '1x at 1024 x 768', width: 1024, height: 768,
    logo: { left: 165, top: 207, width: 693, height: 354 }, warning: { left: 0, top: 19, width: 1024, height: 729 } },
];

for (const c of cases) {
  test(`the splash at ${c.what}: each picture whole, at its physical size where it fits`, async () => {
    const x = await startXvfb(c.width, c.height);
    const prepared = prepareRun();
    try {
      if (c.dpi) await setDesktopDpi(x, c.dpi);
      const launched = launch(x, prepared);
      await windowsOf(x, 'SplashClass', launched);
      const seenAt = Date.now();
      for (const which of ['logo', 'warning']) {
        const shot = path.join(prepared.root, `${which}.png`);
        const { got, expected } = await pictureBounds(x, seenAt, which, c[which], shot);
        assert.ok(got && near(got, expected), `${which}: lit ${JSON.stringify(got)}, expected ${JSON.stringify(expected)}`);
      }
      const [game] = await findWindows(x, 'gameClass');
      await sendCloseCommand(x, game);
      assert.equal((await exitWithin(launched, 10000))?.code, 0);
    } finally {
      await x.stop();
      prepared.remove();
    }
  });
}

const pageCases = [
  { what: '200 % with GDK_SCALE=2 as well', width: 3840, height: 2160, dpi: 192, env: { GDK_SCALE: '2' },
    seen: 'screen 1920x1080, devicePixelRatio 2' },
  { what: '150 %', width: 2880, height: 1620, dpi: 144, env: {}, seen: 'screen 1920x1080, devicePixelRatio 1.5' },
  { what: '100 %', width: 1920, height: 1080, env: {}, seen: 'screen 1920x1080, devicePixelRatio 1' },
];

for (const c of pageCases) {
  test(`at ${c.what} the page sees ${c.seen}`, async () => {
    const x = await startXvfb(c.width, c.height);
    const prepared = prepareRun();
    const start = path.join(prepared.root, 'site', 'start.html');
    fs.mkdirSync(path.dirname(start));
    fs.writeFileSync(start, '<!doctype html><title>loading</title><script>'
      + 'document.title = `screen ${screen.width}x${screen.height}, devicePixelRatio ${devicePixelRatio}`;</script>');
    let launched;
    try {
      if (c.dpi) await setDesktopDpi(x, c.dpi);
      const child = spawn(prepared.exe, [start], {
        env: { DISPLAY: x.display, HOME: prepared.home, TMPDIR: prepared.tmp, PATH: systemChromiumPath(prepared), ...c.env },
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      let stderr = '';
      child.stderr.on('data', (chunk) => (stderr += chunk));
      launched = { child, exited: new Promise((resolve) => child.on('exit', (code) => resolve({ code }))), stderr: () => stderr };
      const title = await waitFor(async () => {
        if (child.exitCode !== null) throw new Error(`the program ended: ${stderr}`);
        const found = await xtool(x, 'xdotool', ['search', '--name', '^screen ']).catch(() => ({ stdout: '' }));
        const [id] = found.stdout.split('\n').filter(Boolean);
        return id && (await xtool(x, 'xdotool', ['getwindowname', id])).stdout.trim();
      }, 60000, 'the page\'s title');
      assert.match(title, new RegExp(`^${c.seen}( - |$)`));
      const [game] = await findWindows(x, 'gameClass');
      await sendCloseCommand(x, game);
      assert.equal((await exitWithin(launched, 15000))?.code, 0);
    } finally {
      launched?.child.kill('SIGKILL');
      await x.stop();
      prepared.remove();
    }
  });
}
