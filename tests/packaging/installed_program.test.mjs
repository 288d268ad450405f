// The Debian package as a player has it: unpacked into a root of its own,
// made read-only (a read-only bind mount in a mount namespace of its own, so
// even root cannot write there), `quillora` found on PATH under Xvfb and
// openbox plays the game in the real Chromium, writes its log to the private
// temporary folder and leaves nothing in the installed tree.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  buildDir, exitWithin, findWindows, readLog, screenshot, sendCloseCommand, startOpenbox, startXvfb, waitFor,
} from '../program/shell_support.mjs';

function packageFile() {
  const folder = path.join(buildDir, 'packages');
  const name = fs.readdirSync(folder).find((file) => /^quillora_.*\.deb$/.test(file));
  assert.ok(name, `a quillora_*.deb in ${folder}`);
  return path.join(folder, name);
}

const treeOf = (folder) => execFileSync('find', [folder], { encoding: 'utf8' }).split('\n').sort();

test('the installed program, in a folder it cannot write, shows the game and logs to the temporary folder', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillora-installed-'));
  const root = path.join(work, 'root');
  const home = path.join(work, 'home');
  const tmp = path.join(work, 'tmp');
  const wrappers = path.join(work, 'browser-bin');
  for (const folder of [root, home, tmp, wrappers]) fs.mkdirSync(folder, { recursive: true });
  execFileSync('dpkg-deb', ['-x', packageFile(), root]);
  // What a display without a GPU needs for WebGL, through the system's Chromium.
  fs.writeFileSync(path.join(wrappers, 'chromium'), '#!/bin/sh\nexec /usr/bin/chromium --enable-unsafe-swiftshader '
    + '--use-angle=swiftshader --disable-background-networking --disable-component-update "$@"\n');
  fs.chmodSync(path.join(wrappers, 'chromium'), 0o755);
  const installedTree = treeOf(root);

  const x = await startXvfb(1920, 1080);
  const wm = await startOpenbox(x, home);
  try {
    const readOnly = `mount --bind ${root} ${root} && mount -o remount,bind,ro ${root} && exec quillora --log`;
    const child = spawn('unshare', ['--mount', '--propagation', 'private', 'sh', '-c', readOnly], {
      env: { DISPLAY: x.display, HOME: home, TMPDIR: tmp, PATH: `${root}/usr/games:${wrappers}:/usr/bin:/bin` },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const exited = new Promise((resolve) => child.on('exit', (code) => resolve({ code })));
    try {
      const logFolder = path.join(tmp, 'quillora_logs');
      const entries = () => {
        const name = fs.existsSync(logFolder) && fs.readdirSync(logFolder).find((file) => file.endsWith('.log'));
        return name ? readLog(path.join(logFolder, name)).entries : [];
      };
      await waitFor(() => entries().includes('[PAGE] navigation completed'), 90000, `the game page (stderr: ${stderr})`);
      assert.match(entries()[2], new RegExp(`log: ${tmp}/quillora_logs/session_`));
      // The game draws its title screen: far from a black window.
      await waitFor(async () => {
        const shot = await screenshot(x);
        let lit = 0;
        for (let i = 0; i < shot.length; i += 3 * 97) if (shot[i] + shot[i + 1] + shot[i + 2] > 30) ++lit;
        return lit / (shot.length / (3 * 97)) > 0.2;
      }, 60000, 'the game on screen');
      const [game] = await findWindows(x, 'gameClass');
      await sendCloseCommand(x, game);
      assert.equal((await exitWithin({ exited }, 20000))?.code, 0, stderr);
      assert.equal(stderr, '', 'nothing on the terminal');
      assert.deepEqual(treeOf(root), installedTree, 'the installed tree is unchanged');
      assert.equal(fs.existsSync(path.join(tmp, 'gameData')), false, 'data folder removed');
    } finally {
      child.kill('SIGKILL');
    }
  } finally {
    await wm.stop();
    await x.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// Root owns the system's folders, so "the program's own folder" would be
// /usr/games itself: the log goes to the temporary folder all the same.
test('run as root from /usr/games, the installed program writes no logs beside itself', async (t) => {
  if (process.getuid() !== 0) return t.skip('needs root');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillora-installed-root-'));
  const root = path.join(work, 'root');
  const home = path.join(work, 'home');
  const tmp = path.join(work, 'tmp');
  for (const folder of [root, home, tmp]) fs.mkdirSync(folder, { recursive: true });
  execFileSync('dpkg-deb', ['-x', packageFile(), root]);
  const x = await startXvfb(1280, 720);
  // The package's /usr/games in the system's place, seen only by this run.
  const script = `mount --bind ${root}/usr/games /usr/games && exec quillora --log`;
  const child = spawn('unshare', ['--mount', '--propagation', 'private', 'sh', '-c', script], {
    env: { DISPLAY: x.display, HOME: home, TMPDIR: tmp, PATH: '/usr/games:/usr/bin:/bin' },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve({ code })));
  try {
    const logFolder = path.join(tmp, 'quillora_logs');
    const entries = () => {
      const name = fs.existsSync(logFolder) && fs.readdirSync(logFolder).find((file) => file.endsWith('.log'));
      return name ? readLog(path.join(logFolder, name)).entries : [];
    };
    await waitFor(() => entries().some((e) => e.startsWith('[SESSION] developer mode:')), 30000,
      `the log in the temporary folder (stderr: ${stderr})`);
    assert.match(entries().find((e) => e.startsWith('[SESSION] exe: ')), /^\[SESSION\] exe: \/usr\/games\/quillora /);
    const [game] = await waitFor(() => findWindows(x, 'gameClass').then((ids) => ids.length && ids), 30000, 'the window');
    await sendCloseCommand(x, game);
    assert.equal((await exitWithin({ exited }, 20000))?.code, 0, stderr);
    assert.deepEqual(fs.readdirSync(path.join(root, 'usr', 'games')), ['quillora'], 'no logs folder beside the program');
  } finally {
    child.kill('SIGKILL');
    await x.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
