// The game's progress across runs with the real program and the real
// Chromium: a start document on the content origin reads and sets the game's
// storage keys and closes the window; the next run with the same home and
// temporary folders sees them again, while the browser's data folder is gone
// after every run. A damaged saved store gives a fresh start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { systemChromiumPath, exitWithin, launch, prepareRun, readLog, sleep, startXvfb, waitFor } from './shell_support.mjs';

// Reports the stored level and music setting, counts the level up, turns the
// music off and quits as the game does.
const probe = `<!doctype html><meta charset="utf-8"><script>
const report = (text) => window.chrome.webview.postMessage('L\\n[PROBE] ' + text);
report('level=' + localStorage.getItem('quillora_level') + ' music=' + localStorage.getItem('quillora_music'));
localStorage.setItem('quillora_level', String(Number(localStorage.getItem('quillora_level') || 0) + 1));
localStorage.setItem('quillora_music', 'off');
report('stored');
window.close();
</script>`;

async function runOnce(x, prepared, document) {
  fs.rmSync(prepared.logsFolder, { recursive: true, force: true });
  const launched = launch(x, prepared, ['--log', document], { browserPath: systemChromiumPath(prepared) });
  const exit = await exitWithin(launched, 90000);
  if (!exit) launched.child.kill('SIGKILL');
  const [file] = prepared.logFiles();
  const entries = file ? readLog(file).entries : [];
  assert.ok(exit, `the run ended by itself:\n${entries.join('\n')}`);
  assert.equal(exit.code, 0);
  assert.equal(fs.existsSync(prepared.dataFolder), false, 'the data folder is removed');
  const probeLine = entries.find((e) => e.startsWith('[PROBE] level='));
  assert.ok(probeLine && entries.includes('[PROBE] stored'), `the start document ran:\n${entries.join('\n')}`);
  return { probeLine, entries };
}

// Starts a run of a page that stays in the game (a log of its own), and
// waits for the page's line; the run is then ended from outside.
async function startAndWaitFor(x, prepared, page, seen) {
  fs.rmSync(prepared.logsFolder, { recursive: true, force: true });
  const launched = launch(x, prepared, ['--log', page], { browserPath: systemChromiumPath(prepared) });
  const entries = () => (prepared.logFiles()[0] ? readLog(prepared.logFiles()[0]).entries : []);
  await waitFor(() => entries().includes(seen), 60000, seen);
  return { launched, entries };
}

test('the level and the music setting come back after a restart; a damaged saved store starts fresh', async () => {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  try {
    const document = path.join(prepared.root, 'probe.html');
    fs.writeFileSync(document, probe);
    const saved = path.join(prepared.home, '.local', 'share', 'quillora', 'localStorage');
    const savedLine = `[SESSION] progress saved to ${saved}`;
    const restoredLine = `[SESSION] progress restored from ${saved}`;

    const first = await runOnce(x, prepared, document);
    assert.equal(first.probeLine, '[PROBE] level=null music=null');
    assert.ok(first.entries.includes(savedLine), first.entries.join('\n'));
    assert.ok(!first.entries.some((e) => e.startsWith('[SESSION] progress restored')));
    assert.equal(fs.statSync(path.dirname(saved)).mode & 0o777, 0o700, 'the progress folder is private');
    assert.ok(fs.readdirSync(saved).includes('quillora-store.list'));

    const second = await runOnce(x, prepared, document);
    assert.equal(second.probeLine, '[PROBE] level=1 music=off');
    assert.ok(second.entries.includes(restoredLine), second.entries.join('\n'));
    assert.ok(second.entries.includes(savedLine), second.entries.join('\n'));
    assert.ok(!second.entries.some((e) => e.includes('ERROR')), second.entries.join('\n'));

    // A saving that died halfway leaves only its staging folder; a store
    // whose files no longer match its list is as good as none.
    const damages = [
      ['a store cut short', () => {
        const store = fs.readdirSync(saved).find((name) => name.endsWith('.log'));
        fs.truncateSync(path.join(saved, store), 1);
      }],
      ['only a half-written staging folder', () => {
        const staging = `${saved}.saving-999999`;
        fs.renameSync(saved, staging);
        fs.rmSync(path.join(staging, 'quillora-store.list'));
      }],
    ];
    for (const [what, damage] of damages) {
      damage();
      const fresh = await runOnce(x, prepared, document);
      assert.equal(fresh.probeLine, '[PROBE] level=null music=null', what);
      assert.ok(!fresh.entries.some((e) => e.startsWith('[SESSION] progress restored')), what);
      assert.ok(fresh.entries.includes(savedLine), `${what}: the new progress is saved\n${fresh.entries.join('\n')}`);
      assert.ok(!fs.readdirSync(path.dirname(saved)).some((name) => name.includes('.saving-')),
        `${what}: no staging folder is left`);
    }
    // The store cut short is not replaced: it is kept under a name of its own.
    const kept = fs.readdirSync(path.dirname(saved)).filter((name) => name.startsWith('localStorage.damaged-'));
    assert.equal(kept.length, 1, fs.readdirSync(path.dirname(saved)).join(' '));
  } finally {
    await x.stop();
    prepared.remove();
  }
});

// Sets the level and stays in the game (no quit): the run is ended from
// outside.
const staying = `<!doctype html><meta charset="utf-8"><script>
localStorage.setItem('quillora_level', '7');
window.chrome.webview.postMessage('L\\n[PROBE] stored');
</script>`;

test('progress set just before the X server goes away is saved, and the next run sees it', async () => {
  let x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  try {
    const stay = path.join(prepared.root, 'stay.html');
    fs.writeFileSync(stay, staying);
    const document = path.join(prepared.root, 'probe.html');
    fs.writeFileSync(document, probe);
    const { launched, entries } = await startAndWaitFor(x, prepared, stay, '[PROBE] stored');
    await x.stop();
    const exit = await exitWithin(launched, 20000);
    assert.equal(exit?.code, 0, `${JSON.stringify(exit)}\n${entries().join('\n')}`);
    assert.ok(entries().includes('[SESSION ERROR] the connection to the window system was lost'));
    assert.ok(entries().some((e) => e.startsWith('[SESSION] progress saved to ')), entries().join('\n'));

    x = await startXvfb(1280, 720);
    const next = await runOnce(x, prepared, document);
    assert.equal(next.probeLine, '[PROBE] level=7 music=null');
  } finally {
    await x.stop();
    prepared.remove();
  }
});

// The progress folder's entries other than the saved store.
const progressEntries = (saved) => fs.readdirSync(path.dirname(saved)).filter((name) => name !== 'localStorage');

test('a list of saved files cut by 4 bytes is repaired from the files, and the progress comes back', async () => {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  try {
    const document = path.join(prepared.root, 'probe.html');
    fs.writeFileSync(document, probe);
    const saved = path.join(prepared.home, '.local', 'share', 'quillora', 'localStorage');
    await runOnce(x, prepared, document);
    const list = path.join(saved, 'quillora-store.list');
    fs.truncateSync(list, fs.statSync(list).size - 4);

    const next = await runOnce(x, prepared, document);
    assert.equal(next.probeLine, '[PROBE] level=1 music=off', next.entries.join('\n'));
    assert.ok(next.entries.includes(`[SESSION ERROR] the list of saved progress files in ${saved} was damaged; `
      + 'put back from its files, which are whole'), next.entries.join('\n'));
    assert.ok(next.entries.includes(`[SESSION] progress restored from ${saved}`));
    assert.match(fs.readFileSync(list, 'utf8'), /\nend\n$/, 'the list is whole again');
  } finally {
    await x.stop();
    prepared.remove();
  }
});

// The temporary folder is a small file system of its own, too small for the
// saved store: the copy back fails for want of space, as on a full disk.
test('a saved store that cannot be put back for want of space is kept; the next start restores the newest', async (t) => {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  let mounted = false;
  try {
    const document = path.join(prepared.root, 'probe.html');
    fs.writeFileSync(document, probe);
    const saved = path.join(prepared.home, '.local', 'share', 'quillora', 'localStorage');
    await runOnce(x, prepared, document);
    // A store larger than the temporary folder's room, listed as whole.
    const padding = 160 * 1024 * 1024;
    fs.writeFileSync(path.join(saved, 'quillora-padding'), Buffer.alloc(padding, 7));
    const list = path.join(saved, 'quillora-store.list');
    fs.writeFileSync(list, fs.readFileSync(list, 'utf8').replace(/end\n$/, `${padding} quillora-padding\nend\n`));
    const before = Object.fromEntries(fs.readdirSync(saved).map((name) => [name, fs.statSync(path.join(saved, name)).size]));

    const mount = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=128m,mode=0700', 'tmpfs', prepared.tmp]);
    if (mount.status !== 0) {
      t.skip(`a small tmpfs cannot be mounted here: ${String(mount.stderr).trim() || mount.error}`);
      return;
    }
    mounted = true;
    const starved = await runOnce(x, prepared, document);
    assert.equal(starved.probeLine, '[PROBE] level=null music=null', starved.entries.join('\n'));
    assert.ok(starved.entries.includes(`[SESSION ERROR] progress could not be restored from ${saved}; `
      + 'the game starts fresh'), starved.entries.join('\n'));
    const keptLine = starved.entries.find((e) => e.startsWith('[SESSION] the saved progress that was not put back '
      + `is kept as ${saved}.unrestored-`));
    assert.ok(keptLine, starved.entries.join('\n'));
    const kept = keptLine.slice(keptLine.indexOf(`${saved}.unrestored-`));
    const after = Object.fromEntries(fs.readdirSync(kept).map((name) => [name, fs.statSync(path.join(kept, name)).size]));
    assert.deepEqual(after, before, 'the earlier store is kept whole');
    assert.deepEqual(progressEntries(saved), [path.basename(kept)]);
    spawnSync('umount', [prepared.tmp]);
    mounted = false;

    const next = await runOnce(x, prepared, document);
    assert.equal(next.probeLine, '[PROBE] level=1 music=off', 'the newest whole store comes back');
    assert.ok(next.entries.includes(`[SESSION] progress restored from ${saved}`));
    assert.ok(fs.existsSync(kept), 'the kept store stays');
  } finally {
    if (mounted) spawnSync('umount', [prepared.tmp]);
    await x.stop();
    prepared.remove();
  }
});

// A session ending signals the game: it closes the browser over its pipe and
// saves before it ends, as at a normal end.
test('progress set just before SIGTERM or SIGHUP is saved, and the next run sees it', async () => {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  try {
    const stay = path.join(prepared.root, 'stay.html');
    fs.writeFileSync(stay, staying);
    const document = path.join(prepared.root, 'probe.html');
    fs.writeFileSync(document, probe);
    for (const signal of ['SIGTERM', 'SIGHUP']) {
      fs.rmSync(path.join(prepared.home, '.local'), { recursive: true, force: true });
      const { launched, entries } = await startAndWaitFor(x, prepared, stay, '[PROBE] stored');
      launched.child.kill(signal);
      const exit = await exitWithin(launched, 20000);
      assert.equal(exit?.code, 0, `${signal}: ${JSON.stringify(exit)}\n${entries().join('\n')}`);
      assert.ok(entries().some((e) => e.startsWith('[SESSION] progress saved to ')), entries().join('\n'));
      const next = await runOnce(x, prepared, document);
      assert.equal(next.probeLine, '[PROBE] level=7 music=null', signal);
    }
  } finally {
    await x.stop();
    prepared.remove();
  }
});

// Every process of the session gets SIGTERM at once (a session shutdown):
// the browser's own processes end at once too, before Chromium writes out a
// change (it does some 5 s after it). The shell kept the run's changes and
// saved them with the store; the next run makes them again before the
// game's first script, once: a document after it keeps its own later value.
const readSetAndReload = (marker) => `<!doctype html><meta charset="utf-8"><script>
const report = (text) => window.chrome.webview.postMessage('L\\n[PROBE] ' + text);
if (!sessionStorage.getItem('reloaded')) {
  report('first level=' + localStorage.getItem('quillora_level'));
  localStorage.setItem('quillora_level', '${marker}');
  sessionStorage.setItem('reloaded', '1');
  location.reload();
} else {
  report('after the reload level=' + localStorage.getItem('quillora_level'));
}
</script>`;

function terminateWholeRun(launched) {
  const table = spawnSync('ps', ['-eo', 'pid=,ppid=']).stdout.toString().trim().split('\n')
    .map((line) => line.trim().split(/\s+/).map(Number));
  const run = new Set([launched.child.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of table) {
      if (run.has(parent) && !run.has(pid)) {
        run.add(pid);
        grew = true;
      }
    }
  }
  for (const pid of run) try { process.kill(pid, 'SIGTERM'); } catch { /* gone already */ }
  return run.size;
}

test('SIGTERM to every process of the run at once, a second after a change: the change comes back', async () => {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  try {
    const saved = path.join(prepared.home, '.local', 'share', 'quillora', 'localStorage');
    const changesFile = path.join(saved, 'quillora-store.changes');
    const pages = { stay: staying.replace("'7'", "'42424242'"), reload: readSetAndReload('43434343'), probe };
    for (const [name, text] of Object.entries(pages)) fs.writeFileSync(path.join(prepared.root, `${name}.html`), text);

    const killedRun = async (page, seen) => {
      const { launched, entries } = await startAndWaitFor(x, prepared, path.join(prepared.root, page), seen);
      await sleep(1000);
      assert.ok(terminateWholeRun(launched) > 3, 'the browser runs in processes of its own');
      const exit = await exitWithin(launched, 20000);
      assert.equal(exit?.code, 0, `${JSON.stringify(exit)}\n${entries().join('\n')}`);
      assert.ok(entries().some((e) => e.startsWith('[SESSION] progress saved to ')), entries().join('\n'));
      assert.ok(entries().includes("[SESSION] the run's changes to it are saved beside the browser's files"));
      assert.ok(fs.existsSync(changesFile));
      return entries();
    };

    await killedRun('stay.html', '[PROBE] stored');
    const second = await killedRun('reload.html', '[PROBE] after the reload level=43434343');
    assert.ok(second.includes('[PROBE] first level=42424242'), second.join('\n'));
    assert.ok(second.includes('[SESSION] changes of the last run that its browser may not have written out '
      + 'were made again (1)'), second.join('\n'));

    // A run that ends as the game ends it leaves the browser's files whole:
    // nothing is kept beside them.
    const third = await runOnce(x, prepared, path.join(prepared.root, 'probe.html'));
    assert.equal(third.probeLine, '[PROBE] level=43434343 music=null');
    assert.equal(fs.existsSync(changesFile), false, fs.readdirSync(saved).join(' '));
    const fourth = await runOnce(x, prepared, path.join(prepared.root, 'probe.html'));
    assert.equal(fourth.probeLine, '[PROBE] level=43434344 music=off');
  } finally {
    await x.stop();
    prepared.remove();
  }
});
