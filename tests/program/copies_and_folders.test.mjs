// What another copy of the program or another user can do to a run: two
// copies started together each keep a data folder and a log of their own;
// a shared temporary folder pre-filled by another user and links planted in
// place of the log are never used.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  exitWithin, findWindows, launch, prepareRun, readLog, sendCloseCommand, sleep, startOpenbox, startXvfb, waitFor,
  systemChromiumPath, windowsOf,
} from './shell_support.mjs';

const otherUser = 65534;


// Live processes whose command line names the folder exactly as a switch.
function browsersOn(folder) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const args = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
      if (args.includes(`--user-data-dir=${folder}`)) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

const entriesOf = (file) => (fs.existsSync(file) ? readLog(file).entries : []);


// The log names of the coming minute, as the program forms them.
function logNamesOfTheNextMinute() {
  const two = (n) => String(n).padStart(2, '0');
  const names = [];
  for (let s = 0; s <= 60; ++s) {
    const t = new Date(Date.now() + s * 1000);
    names.push(`session_${t.getFullYear()}-${two(t.getMonth() + 1)}-${two(t.getDate())}_${two(t.getHours())}-`
      + `${two(t.getMinutes())}-${two(t.getSeconds())}.log`);
  }
  return names;
}

test('two copies started together: each has its own data folder, its own log and a running browser', async () => {
  const x = await startXvfb(1920, 1080);
  const prepared = prepareRun();
  const wm = await startOpenbox(x, prepared.home);
  const copies = [];
  try {
    const browsers = systemChromiumPath(prepared);
    copies.push(launch(x, prepared, ['--log'], { browserPath: browsers }));
    copies.push(launch(x, prepared, ['--log'], { browserPath: browsers }));
    const folders = [path.join(prepared.tmp, 'gameData'), path.join(prepared.tmp, 'gameData-2')];
    await waitFor(() => prepared.logFiles().length === 2
      && prepared.logFiles().every((file) => entriesOf(file).includes('[PAGE] navigation completed')), 90000,
    'both pages loaded');
    const logs = prepared.logFiles();
    for (const file of logs) {
      const entries = entriesOf(file);
      assert.ok(!entries.some((e) => e.includes('environment creation failed')), entries.join('\n'));
      assert.equal(entries.filter((e) => e.startsWith('[SESSION] start ')).length, 1, 'one session per log');
    }
    assert.equal(logs.filter((file) => entriesOf(file).some((e) => e.includes('gameData-2: another copy is running')))
      .length, 1, 'one copy says it took the second folder');
    for (const folder of folders) assert.ok(browsersOn(folder).length > 0, `a browser runs on ${folder}`);

    // The first copy to end leaves the other's folder and browser alone.
    const byFolder = copies.map((copy) => (browsersOn(folders[0]).some((pid) => isChildOf(pid, copy.child.pid)) ? 0 : 1));
    const first = copies[byFolder.indexOf(0)];
    first.child.kill('SIGTERM');
    assert.equal((await exitWithin(first, 15000))?.code, 0);
    assert.equal(fs.existsSync(folders[0]), false, 'the ended copy removed its own folder');
    assert.ok(fs.existsSync(path.join(folders[1], 'Default')), 'the running copy keeps its folder');
    assert.ok(browsersOn(folders[1]).length > 0, 'and its browser');

    const second = copies[byFolder.indexOf(1)];
    second.child.kill('SIGTERM');
    assert.equal((await exitWithin(second, 15000))?.code, 0);
    assert.deepEqual(fs.readdirSync(prepared.tmp), [], 'nothing is left in the temporary folder');
  } finally {
    for (const copy of copies) copy.child.kill('SIGKILL');
    await wm.stop();
    await x.stop();
    prepared.remove();
  }
});

function isChildOf(pid, parent) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === parent;
  } catch {
    return false;
  }
}

test('a shared temporary folder pre-filled by another user: the run keeps to its private subfolder', async (t) => {
  if (process.getuid() !== 0) return t.skip('needs root to stand in for another user');
  const x = await startXvfb(1920, 1080);
  const prepared = prepareRun();
  try {
    const shared = path.join(prepared.root, 'shared');
    const victim = path.join(prepared.root, 'victim');
    fs.mkdirSync(shared);
    fs.chmodSync(shared, 0o1777);
    fs.mkdirSync(victim);
    // Another user's data folder, and a link where the fallback log folder goes.
    fs.mkdirSync(path.join(shared, 'gameData'));
    fs.chownSync(path.join(shared, 'gameData'), otherUser, otherUser);
    fs.chmodSync(path.join(shared, 'gameData'), 0o777);
    fs.symlinkSync(victim, path.join(shared, 'quillora_logs'));
    // The program's own log folder is blocked, so the fallback is taken.
    fs.writeFileSync(prepared.logsFolder, 'blocks the log folder');

    const own = path.join(shared, `quillora-${process.getuid()}`);
    const launched = launch(x, { ...prepared, tmp: shared }, ['--log']);
    await windowsOf(x, 'SplashClass', launched);
    await waitFor(() => fs.existsSync(path.join(own, 'gameData')), 10000, 'the data folder');
    const info = fs.lstatSync(own);
    assert.ok(info.isDirectory() && info.uid === process.getuid() && (info.mode & 0o777) === 0o700, 'private');
    const [game] = await findWindows(x, 'gameClass');
    await sendCloseCommand(x, game);
    assert.equal((await exitWithin(launched, 15000))?.code, 0);

    const logs = fs.readdirSync(path.join(own, 'quillora_logs')).filter((name) => name.endsWith('.log'));
    assert.equal(logs.length, 1, 'the log is in the private folder');
    assert.match(entriesOf(path.join(own, 'quillora_logs', logs[0])).at(-1), /^\[SESSION\] end\. /);
    assert.deepEqual(fs.readdirSync(victim), [], 'nothing went through the link');
    assert.deepEqual(fs.readdirSync(path.join(shared, 'gameData')), [], "the other user's folder is untouched");
    assert.equal(fs.existsSync(path.join(own, 'gameData')), false, 'the own data folder is removed');
  } finally {
    await x.stop();
    prepared.remove();
  }
});

test('links planted in place of the log file: the victim is untouched, the log takes the next name', async () => {
  const x = await startXvfb(1920, 1080);
  const prepared = prepareRun();
  try {
    const victim = path.join(prepared.root, 'victim');
    fs.writeFileSync(victim, 'victim');
    fs.mkdirSync(prepared.logsFolder);
    const planted = logNamesOfTheNextMinute();
    for (const name of planted) fs.symlinkSync(victim, path.join(prepared.logsFolder, name));

    const launched = launch(x, prepared, ['--log']);
    await windowsOf(x, 'SplashClass', launched);
    const [game] = await findWindows(x, 'gameClass');
    await sendCloseCommand(x, game);
    assert.equal((await exitWithin(launched, 15000))?.code, 0);

    assert.equal(fs.readFileSync(victim, 'utf8'), 'victim');
    const logs = fs.readdirSync(prepared.logsFolder).filter((name) => name.endsWith('.log') && !planted.includes(name));
    assert.equal(logs.length, 1, logs.join(', '));
    assert.match(logs[0], /^session_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_2\.log$/);
    assert.ok(fs.lstatSync(path.join(prepared.logsFolder, logs[0])).isFile());
    assert.match(entriesOf(path.join(prepared.logsFolder, logs[0])).at(-1), /^\[SESSION\] end\. /);
  } finally {
    await x.stop();
    prepared.remove();
  }
});

// Every way the temporary folder can be unusable, each run under its own X
// server: the browser runs on a private data folder of the chain
// ($TMPDIR, $XDG_RUNTIME_DIR, $XDG_CACHE_HOME, ~/.cache, /tmp), or, with none
// to be had, no browser starts and standard error says why; never the
// player's own profile.
test('an unusable temporary folder: the browser gets a private data folder of the chain, or does not start', async (t) => {
  if (process.getuid() !== 0) return t.skip('needs root for mounts and another user');
  const uid = process.getuid();
  const cases = [
    { label: 'TMPDIR is a file', tmpdir: 'file', runtime: true, expect: 'run/gameData' },
    { label: 'TMPDIR under a missing folder', tmpdir: 'missing/tmp', home: 'home', expect: 'home/.cache/gameData' },
    { label: "TMPDIR is another user's", tmpdir: 'foreign', runtime: true, expect: 'run/gameData' },
    { label: 'TMPDIR is read-only', tmpdir: 'ro', mount: 'mount -t tmpfs -o ro tmpfs ro', runtime: true,
      expect: 'run/gameData' },
    { label: 'TMPDIR is full', tmpdir: 'full', mount: 'mount -t tmpfs -o size=1m tmpfs full', runtime: true,
      expect: 'run/gameData' },
    { label: 'TMPDIR unset and HOME unusable', home: 'file', expect: new RegExp(`^/tmp/quillora-${uid}/gameData(-\\d+)?$`) },
    { label: 'all sixteen data folders taken', tmpdir: 'tmp', home: 'home', lockAll: true, expect: null },
    { label: 'none of the chain usable', tmpdir: 'file', home: 'file', maskTmp: true, expect: null },
  ];
  for (const c of cases) {
    const prepared = prepareRun();
    const x = await startXvfb(1280, 720);
    const holders = [];
    let child;
    try {
      const { root } = prepared;
      fs.writeFileSync(path.join(root, 'file'), 'a file');
      fs.mkdirSync(path.join(root, 'run'), { mode: 0o700 });
      fs.mkdirSync(path.join(root, 'foreign'));
      fs.chownSync(path.join(root, 'foreign'), otherUser, otherUser);
      for (const folder of ['ro', 'full']) fs.mkdirSync(path.join(root, folder));
      // The wrapper notes its arguments beside its own folder, wherever that is mounted.
      const wrappers = path.join(root, 'browser-bin');
      fs.mkdirSync(wrappers);
      fs.writeFileSync(path.join(wrappers, 'chromium'), '#!/bin/sh\nprintf "%s\\n" "$@" >> "$(dirname "$0")/../browser-args"\n'
        + 'exec /usr/bin/chromium --enable-unsafe-swiftshader --use-angle=swiftshader --disable-background-networking '
        + '--disable-component-update "$@"\n');
      fs.chmodSync(path.join(wrappers, 'chromium'), 0o755);
      if (c.lockAll) {
        for (let n = 1; n <= 16; ++n) {
          const lock = path.join(prepared.tmp, n === 1 ? 'gameData.lock' : `gameData-${n}.lock`);
          holders.push(spawn('flock', ['-n', lock, 'sleep', '600'], { stdio: 'ignore' }));
        }
        await waitFor(() => fs.readdirSync(prepared.tmp).length === 16, 10000, 'sixteen locks');
        await sleep(300);
      }
      // Inside a mount namespace of its own: the mounts, and with maskTmp a
      // read-only /tmp over everything (the run's own folder is seen through /mnt).
      const seen = c.maskTmp ? '/mnt/run' : root;
      const script = [`cd ${root}`, c.mount,
        ...(c.maskTmp ? ['mount -t tmpfs tmpfs /mnt', 'mkdir /mnt/run', `mount --rbind ${root} /mnt/run`,
          'mount -t tmpfs -o ro tmpfs /tmp'] : []),
        `exec ${seen}/bin/quillora --log`].filter(Boolean).join(' && ');
      const env = { DISPLAY: x.display, PATH: `${seen}/browser-bin:/usr/bin:/bin` };
      if (c.tmpdir) env.TMPDIR = path.join(seen, c.tmpdir);
      if (c.runtime) env.XDG_RUNTIME_DIR = path.join(seen, 'run');
      env.HOME = path.join(seen, c.home ?? 'home');
      child = spawn('unshare', ['--mount', '--propagation', 'private', 'sh', '-c', script], { env, stdio: ['ignore', 'ignore', 'pipe'] });
      let stderr = '';
      child.stderr.on('data', (chunk) => (stderr += chunk));
      const exited = new Promise((resolve) => child.on('exit', (code) => resolve({ code })));
      const entries = () => (prepared.logFiles().length ? readLog(prepared.logFiles()[0]).entries : []);
      const argsFile = path.join(root, 'browser-args');
      if (c.expect) {
        await waitFor(() => entries().includes('[PAGE] navigation completed'), 90000, `${c.label}: the game page (${stderr})`);
        const dataDir = fs.readFileSync(argsFile, 'utf8').split('\n').find((a) => a.startsWith('--user-data-dir='));
        const folder = dataDir?.slice('--user-data-dir='.length);
        if (typeof c.expect === 'string') assert.equal(folder, path.join(root, c.expect), c.label);
        else assert.match(folder ?? '', c.expect, c.label);
      } else {
        await waitFor(() => stderr.includes('quillora: no private folder for the browser'), 30000, `${c.label}: the line`);
        assert.ok(entries().some((e) => e.startsWith('[SESSION ERROR] no data folder for the browser')), c.label);
        await sleep(1000);
        assert.equal(fs.existsSync(argsFile), false, `${c.label}: no browser started`);
      }
      const [game] = await windowsOf(x, 'gameClass', { child, stderr: () => stderr });
      await sendCloseCommand(x, game);
      assert.equal((await exitWithin({ exited }, 20000))?.code, 0, `${c.label}: ${stderr}`);
      assert.equal(fs.existsSync(path.join(prepared.home, '.config')), false, `${c.label}: no ~/.config`);
      assert.equal(fs.readFileSync(path.join(root, 'file'), 'utf8'), 'a file', c.label);
    } finally {
      child?.kill('SIGKILL');
      for (const holder of holders) holder.kill('SIGKILL');
      await x.stop();
      prepared.remove();
    }
  }
});

// A shared temporary folder (TMPDIR=/tmp, as many set it) gets nothing that
// outlives the run: neither the private subfolder once empty nor the
// browser's socket folder, which cannot go into a data folder whose path is
// too long for a socket address (and a browser whose socket does not fit
// ends at once).
test('a shared temporary folder is left as it was found', async () => {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  try {
    const shared = path.join(prepared.root, 'a-shared-temporary-folder-with-a-name-long-enough-for-the-socket');
    fs.mkdirSync(shared);
    fs.chmodSync(shared, 0o1777);
    const launched = launch(x, { ...prepared, tmp: shared }, ['--log'], { browserPath: systemChromiumPath(prepared) });
    try {
      await waitFor(() => prepared.logFiles().length
        && readLog(prepared.logFiles()[0]).entries.includes('[PAGE] navigation completed'), 90000,
      `the game page (${launched.stderr()})`);
      const [game] = await findWindows(x, 'gameClass');
      await sendCloseCommand(x, game);
      assert.equal((await exitWithin(launched, 20000))?.code, 0, launched.stderr());
      assert.deepEqual(fs.readdirSync(shared), [], 'nothing left in the shared folder');
    } finally {
      launched.child.kill('SIGKILL');
    }
  } finally {
    await x.stop();
    prepared.remove();
  }
});
