// The real program with the real Chromium under Xvfb and openbox: the game
// from the package after the splash, on screen; its own Quit button pressed
// through the X server ends the run; renderer and browser deaths are logged
// and survived; no browser process and no data folder outlive the run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  buildDir, exitWithin, findWindows, launch, prepareRun, readLog, screenshot, sendCloseCommand, sleep, startOpenbox,
  startXvfb, waitFor, xtool,
  systemChromiumPath, processGroupMembers,
} from './shell_support.mjs';


// Live processes whose command line names the folder, with their command lines.
function processesUsing(folder) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) === 'Z') continue;
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (cmdline.includes(folder)) found.push({ pid: Number(entry), cmdline, ppid: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

const logEntries = (prepared) => {
  const [file] = prepared.logFiles();
  return file ? readLog(file).entries : [];
};

// The share of sampled pixels that are not black.
function litShare(shot) {
  let lit = 0, total = 0;
  for (let i = 0; i < shot.length; i += 3 * 97) {
    ++total;
    if (shot[i] + shot[i + 1] + shot[i + 2] > 30) ++lit;
  }
  return lit / total;
}

async function withGame(body) {
  const x = await startXvfb(1920, 1080);
  const prepared = prepareRun();
  const wm = await startOpenbox(x, prepared.home);
  try {
    const launched = launch(x, prepared, ['--log'], { browserPath: systemChromiumPath(prepared) });
    try {
      await waitFor(() => logEntries(prepared).includes('[PAGE] navigation completed'), 60000, 'the game page');
      await body(x, prepared, launched);
    } finally {
      launched.child.kill('SIGKILL');
    }
  } finally {
    await wm.stop();
    await x.stop();
    prepared.remove();
  }
}

test('the game plays after the splash, and its Quit button ends the run with nothing left behind', async () => {
  await withGame(async (x, prepared, launched) => {
    // Software WebGL draws its first frames slowly: wait for the picture.
    try {
      await waitFor(async () => litShare(await screenshot(x)) > 0.5, 60000, 'the game on screen');
    } catch (error) {
      const { stdout } = await xtool(x, 'xwininfo', ['-root', '-tree']);
      await screenshot(x, path.join(buildDir, 'browser-game-not-on-screen.png'));
      const lines = stdout.split('\n').filter((l) => /Quillora|hromium/.test(l));
      const states = [];
      for (const line of lines) {
        const id = line.trim().split(' ')[0];
        const { stdout: info } = await xtool(x, 'xwininfo', ['-id', id]);
        states.push(`${id}: ${(info.match(/Map State: \w+/) || ['?'])[0]}`);
      }
      throw new Error(`${error.message}\n${lines.join('\n')}\n${states.join('\n')}\n${logEntries(prepared).join('\n')}`);
    }
    await sleep(1000);
    await screenshot(x, path.join(buildDir, 'browser-game-on-screen.png'));
    const [game] = await findWindows(x, 'gameClass');
    const { stdout: tree } = await xtool(x, 'xwininfo', ['-children', '-id', String(game)]);
    assert.match(tree, /1 child:/, 'the browser window is a child of the game window');
    assert.match(tree, /1920x1080\+0\+0/, 'and fills it');
    assert.ok(processesUsing(prepared.dataFolder).length > 0, 'the browser runs on the data folder');
    const browser = processesUsing(prepared.dataFolder).find((p) => p.ppid === launched.child.pid);

    // The game's own Quit button, clicked through the X server.
    await xtool(x, 'xdotool', ['mousemove', '959', '858', 'click', '1']);
    const exit = await exitWithin(launched, 10000);
    if (!exit) await screenshot(x, path.join(buildDir, 'browser-quit-did-not-end.png'));
    assert.ok(exit, `the program ended after Quit:\n${logEntries(prepared).slice(-6).join('\n')}`);
    assert.equal(exit.code, 0);
    assert.equal(fs.existsSync(prepared.dataFolder), false, 'the data folder is removed');
    assert.deepEqual(processesUsing(prepared.dataFolder), [], 'no browser process is left');
    assert.deepEqual(processGroupMembers(browser.pid), [], 'none of its helpers, not even one waiting to be reaped');
    assert.deepEqual(fs.readdirSync(prepared.tmp), [], 'nothing else is left in the temporary folder');

    const entries = logEntries(prepared);
    const order = [
      (e) => e.startsWith('[SESSION] start '),
      (e) => /^\[WEBVIEW2\] environment ready, browser \d+\.\d+\.\d+\.\d+$/.test(e),
      (e) => e === '[WEBVIEW2] hook script injected (WebGL/WebGPU/shaders/errors)',
      (e) => e === '[PAGE] navigate',
      (e) => /^\[RES\] exe {2}https:\/\/quillora\.invalid\/m1\.ogg \(\d+ MB, audio\/ogg\)$/.test(e),
      (e) => e === '[PAGE] navigation completed',
      (e) => e.startsWith('[SESSION] end. Duration '),
    ];
    let at = 0;
    for (const [i, matches] of order.entries()) {
      const found = entries.findIndex((e, index) => index >= at && matches(e));
      assert.ok(found >= 0, `log entry ${i} in order:\n${entries.join('\n')}`);
      at = found + 1;
    }
    assert.equal(entries.filter((e) => e.startsWith('[RES] exe  https://quillora.invalid/m1.ogg ')).length, 1);
    assert.ok(!entries.some((e) => e.includes('ERROR')), entries.filter((e) => e.includes('ERROR')).join('\n'));
  });
});

test('the close command on the splash at 2 s ends the splash as its end would: the game appears', async () => {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  try {
    const launched = launch(x, prepared, ['--log'], { browserPath: systemChromiumPath(prepared) });
    try {
      const [splash] = await waitFor(async () => {
        const found = await findWindows(x, 'SplashClass');
        return found.length ? found : null;
      }, 20000, 'the splash');
      const shown = Date.now();
      await sleep(Math.max(0, shown + 2000 - Date.now()));
      await sendCloseCommand(x, splash);
      await waitFor(() => logEntries(prepared).includes('[PAGE] navigation completed'), 60000, 'the game page');
      await waitFor(async () => litShare(await screenshot(x)) > 0.5, 60000, 'the game on screen');
      assert.deepEqual(await findWindows(x, 'SplashClass'), []);
      assert.equal(logEntries(prepared).filter((e) => e === '[PAGE] navigate').length, 1);
      const [game] = await findWindows(x, 'gameClass');
      await sendCloseCommand(x, game);
      assert.equal((await exitWithin(launched, 10000))?.code, 0);
    } finally {
      launched.child.kill('SIGKILL');
      await launched.exited;
      // The browser goes with the shell; its folder is removed once it has.
      await waitFor(() => processesUsing(prepared.dataFolder).length === 0, 10000, 'the browser to end');
    }
  } finally {
    await x.stop();
    prepared.remove();
  }
});

test('a killed renderer and a killed browser are each logged once; the window stays and closes normally', async () => {
  await withGame(async (x, prepared, launched) => {
    // Every renderer: the page's one among them (a spare one may wait beside it).
    const renderers = processesUsing(prepared.dataFolder).filter((p) => p.cmdline.includes('--type=renderer'));
    assert.ok(renderers.length > 0, 'a renderer runs');
    for (const renderer of renderers) process.kill(renderer.pid, 'SIGKILL');
    await waitFor(() => logEntries(prepared).some((e) => e.startsWith('[WEBVIEW2 ERROR] RENDER')), 10000, 'the renderer line');

    const browser = processesUsing(prepared.dataFolder).find((p) => p.ppid === launched.child.pid);
    assert.ok(browser, 'the browser process is the program\'s child');
    process.kill(browser.pid, 'SIGKILL');
    await waitFor(() => logEntries(prepared).some((e) => e.startsWith('[WEBVIEW2 ERROR] BROWSER')), 10000, 'the browser line');
    await sleep(500);

    const errors = logEntries(prepared).filter((e) => e.startsWith('[WEBVIEW2 ERROR]'));
    assert.equal(errors.length, 2, errors.join(' | '));
    assert.equal(errors[0], '[WEBVIEW2 ERROR] RENDER process exited (kind 1)');
    assert.match(errors[1], /^\[WEBVIEW2 ERROR\] BROWSER process exited \(kind 0, reason 2, exit code 0x00000089, .+\)$/);
    assert.equal(await exitWithin(launched, 100), null, 'the shell keeps running');

    const [game] = await findWindows(x, 'gameClass');
    await sendCloseCommand(x, game);
    const exit = await exitWithin(launched, 10000);
    assert.ok(exit, 'the program ended after the close command');
    assert.equal(exit.code, 0);
    assert.equal(fs.existsSync(prepared.dataFolder), false, 'the data folder is removed');
    assert.deepEqual(processesUsing(prepared.dataFolder), []);
  });
});

test('a browser killed while the shell writes it a big answer: the run still ends cleanly with its end line', async () => {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  try {
    // A start document that keeps fetching a 60 MB file beside it.
    const site = path.join(prepared.root, 'site');
    fs.mkdirSync(site);
    fs.writeFileSync(path.join(site, 'index.html'), '<!doctype html><script>\n'
      + '(async () => { for (;;) await (await fetch("big.bin")).arrayBuffer(); })();\n</script>');
    fs.writeFileSync(path.join(site, 'big.bin'), 'Q');
    fs.truncateSync(path.join(site, 'big.bin'), 60 << 20);
    const launched = launch(x, prepared, [path.join(site, 'index.html'), '--log'], { browserPath: systemChromiumPath(prepared) });
    try {
      await waitFor(() => logEntries(prepared).some((e) => e.startsWith('[RES] disk https://quillora.invalid/big.bin ')),
        60000, 'the big file served');
      const browser = processesUsing(prepared.dataFolder).find((p) => p.ppid === launched.child.pid);
      assert.ok(browser, 'the browser process is the program\'s child');
      // Stopped first, so that the shell is in the middle of writing to it when it dies.
      process.kill(browser.pid, 'SIGSTOP');
      await waitFor(() => fs.readFileSync(`/proc/${browser.pid}/stat`, 'utf8').split(') ')[1].startsWith('T'), 5000, 'the stop');
      process.kill(browser.pid, 'SIGKILL');
      await waitFor(() => logEntries(prepared).some((e) => e.startsWith('[WEBVIEW2 ERROR] BROWSER')), 10000, 'the browser line');
      assert.equal(await exitWithin(launched, 100), null, 'the shell keeps running');

      const [game] = await findWindows(x, 'gameClass');
      await sendCloseCommand(x, game);
      const exit = await exitWithin(launched, 10000);
      assert.ok(exit, 'the program ended after the close command');
      assert.equal(exit.signal, null, 'no signal ended it');
      assert.equal(exit.code, 0);
      assert.match(logEntries(prepared).at(-1), /^\[SESSION\] end\. Duration /);
      assert.equal(fs.existsSync(prepared.dataFolder), false, 'the data folder is removed');
      assert.deepEqual(processesUsing(prepared.dataFolder), []);
      // (The browser's own chatter may stand around it on the same stream.)
      assert.match(exit.stderr, /^quillora: the browser exited while the game ran \(reason 2, exit code 0x00000089, .+\); /m);
    } finally {
      launched.child.kill('SIGKILL');
    }
  } finally {
    await x.stop();
    prepared.remove();
  }
});
