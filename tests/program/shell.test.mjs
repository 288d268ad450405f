// The real program under a bare Xvfb (no window manager), without a browser
// on PATH: the splash plays over the game window, then the game window stays
// black until the close command ends the run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  exitWithin, findWindows, isAllBlack, launch, pictureOverBlack, prepareRun, readLog,
  developerProgramPath, screenshot, sendCloseCommand, sleep, sourceDir, splashPictureShown, startXvfb, waitFor, windowGeometry, windowProperties, windowsOf, xtool,
} from './shell_support.mjs';
import { near, pictureBounds } from './splash_bounds.mjs';

const logoPath = path.join(sourceDir, 'assets', 'logo.png');
const warningPath = path.join(sourceDir, 'assets', 'warning.png');

// Sleeps until the given time after the splash window appeared.
const at = (start, ms) => sleep(Math.max(0, start + ms - Date.now()));

async function withRun(width, height, body) {
  const x = await startXvfb(width, height);
  const prepared = prepareRun();
  try {
    await body(x, prepared);
  } finally {
    await x.stop();
    prepared.remove();
  }
}

async function splashStart(x, launched) {
  await windowsOf(x, 'SplashClass', launched);
  return Date.now();
}

test('splash phases at 1920 x 1080, then the black game window; the close command exits with 0', async () => {
  await withRun(1920, 1080, async (x, prepared) => {
    // A data folder left by an earlier run: removed at the end of this one.
    fs.mkdirSync(path.join(prepared.dataFolder, 'Default'), { recursive: true });
    fs.writeFileSync(path.join(prepared.dataFolder, 'Default', 'Preferences'), '{}');

    const launched = launch(x, prepared, ['--log']);
    const start = await splashStart(x, launched);
    const [game] = await findWindows(x, 'gameClass');
    assert.ok(game, 'the game window exists with the splash');

    const logo = await splashPictureShown(x, start, await pictureOverBlack(logoPath), { phase: 'logo', left: 613, top: 363 });
    assert.equal(logo.count, 0, `logo at (613, 363): ${JSON.stringify(logo.mismatches)}`);

    const warning = await splashPictureShown(x, start, await pictureOverBlack(warningPath),
      { phase: 'warning', left: 260, top: 41 });
    assert.equal(warning.count, 0, `warning at (260, 41): ${JSON.stringify(warning.mismatches)}`);

    await at(start, 6300);
    assert.deepEqual(await findWindows(x, 'SplashClass'), [], 'the splash has ended');
    assert.ok(isAllBlack(await screenshot(x)), 'black after the splash');

    // The game window: where and what it is.
    assert.deepEqual(await windowGeometry(x, game), { left: 0, top: 0, width: 1920, height: 1080, viewable: true });
    const properties = await windowProperties(x, game);
    for (const expected of [
      /WM_CLASS\(STRING\) = "gameClass", "gameClass"/,
      /_NET_WM_NAME\(UTF8_STRING\) = "Quillora"/,
      /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_ABOVE/,
      /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_FULLSCREEN/,
      /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0/,
      /_NET_WM_ICON\(CARDINAL\) = \s*Icon \(16 x 16\)/,
      /WM_PROTOCOLS\(ATOM\): protocols {2}WM_DELETE_WINDOW/,
    ]) assert.ok(expected.test(properties), `game window property ${expected}`);

    await sendCloseCommand(x, game);
    const exit = await exitWithin(launched, 10000);
    assert.ok(exit, 'the program ended after the close command');
    assert.equal(exit.code, 0);
    assert.equal(fs.existsSync(prepared.dataFolder), false, 'the data folder is removed');
    assert.equal(exit.stderr, 'quillora: no Chromium-family browser found on PATH (chromium, chromium-browser, '
      + 'google-chrome-stable, google-chrome, microsoft-edge-stable); install the chromium package\n');

    const logs = prepared.logFiles();
    assert.equal(logs.length, 1);
    const log = readLog(logs[0]);
    assert.ok(log.byteOrderMark);
    assert.match(log.entries[0], /^\[SESSION\] start \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    assert.equal(log.entries[1], `[SESSION] exe: ${prepared.exe} (64-bit process)`);
    assert.equal(log.entries[2], `[SESSION] developer mode: off; log: ${logs[0]}`);
    assert.ok(log.entries.includes('[WEBVIEW2 ERROR] CreateCoreWebView2EnvironmentWithOptions failed, HRESULT '
      + '0x80070002 (WebView2 Runtime not installed?)'), log.entries.join('\n'));
    assert.match(log.entries.at(-1), /^\[SESSION\] end\. Duration \d+\.\d s, unique shaders saved: 0$/);
  });
});

test('without a window manager the splash stays above a window that appears on top of it', async () => {
  await withRun(1920, 1080, async (x, prepared) => {
    const launched = launch(x, prepared);
    const start = await splashStart(x, launched);
    // As the browser's own window does before it moves into the game window.
    const intruder = spawn('xmessage', ['-geometry', '1920x1080+0+0', '-bg', 'white', 'on top'], {
      env: { ...process.env, DISPLAY: x.display },
      stdio: 'ignore',
    });
    try {
      await waitFor(async () => (await findWindows(x, 'xmessage')).length > 0, 5000, 'the other window');
      const logo = await splashPictureShown(x, start, await pictureOverBlack(logoPath),
        { phase: 'logo', left: 613, top: 363 });
      assert.equal(logo.count, 0, `logo at (613, 363): ${JSON.stringify(logo.mismatches)}`);
    } finally {
      intruder.kill();
    }
    const [game] = await findWindows(x, 'gameClass');
    await sendCloseCommand(x, game);
    assert.equal((await exitWithin(launched, 10000))?.code, 0);
  });
});

// The root's children, top-most first.
async function stackingOrder(x) {
  const { stdout } = await xtool(x, 'xwininfo', ['-root', '-children']);
  return [...stdout.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((match) => Number(match[1]));
}

test('without a window manager the game window goes back above a window mapped or raised over it', async () => {
  await withRun(1920, 1080, async (x, prepared) => {
    const launched = launch(x, prepared);
    await splashStart(x, launched);
    const [game] = await findWindows(x, 'gameClass');
    const [splash] = await findWindows(x, 'SplashClass');
    const intruder = spawn('xmessage', ['-name', 'intruder', '-geometry', '400x300+100+100', 'on top'], {
      env: { ...process.env, DISPLAY: x.display },
      stdio: 'ignore',
    });
    try {
      const [other] = await waitFor(async () => findWindows(x, 'intruder').then((ids) => ids.length && ids), 5000,
        'the other window');
      // Mapped: the splash on top, the game right below it, the other window under both.
      await waitFor(async () => {
        const order = await stackingOrder(x);
        const at = (id) => order.indexOf(id);
        return at(splash) >= 0 && at(splash) < at(game) && at(game) < at(other);
      }, 5000, 'splash, game, other window from the top');

      // Raised after the splash has gone: the game goes back on top.
      await waitFor(async () => (await findWindows(x, 'SplashClass')).length === 0, 30000, 'the end of the splash');
      await xtool(x, 'xdotool', ['windowraise', String(other)]);
      await waitFor(async () => {
        const order = await stackingOrder(x);
        return order.indexOf(game) >= 0 && order.indexOf(game) < order.indexOf(other);
      }, 5000, 'the game above the raised window');
    } finally {
      intruder.kill();
    }
    await sendCloseCommand(x, game);
    assert.equal((await exitWithin(launched, 10000))?.code, 0);
  });
});

test('at 1366 x 768 the warning is made smaller to fit whole; the logo stays at its own size', async () => {
  await withRun(1366, 768, async (x, prepared) => {
    const launched = launch(x, prepared);
    const start = await splashStart(x, launched);
    const logo = await splashPictureShown(x, start, await pictureOverBlack(logoPath), { phase: 'logo', left: 336, top: 207 });
    assert.equal(logo.count, 0, `logo at (336, 207): ${JSON.stringify(logo.mismatches)}`);
    const { got, expected } = await pictureBounds(x, start, 'warning', { left: 144, top: 0, width: 1077, height: 768 });
    assert.ok(got && near(got, expected), `warning lit ${JSON.stringify(got)}, expected ${JSON.stringify(expected)}`);
    const [game] = await findWindows(x, 'gameClass');
    assert.deepEqual(await windowGeometry(x, game), { left: 0, top: 0, width: 1366, height: 768, viewable: true });
    await sendCloseCommand(x, game);
    assert.equal((await exitWithin(launched, 10000))?.code, 0);
  });
});

test('with logging off no log folder is made and the data folder is still removed', async () => {
  await withRun(1920, 1080, async (x, prepared) => {
    fs.mkdirSync(prepared.dataFolder, { recursive: true });
    fs.writeFileSync(path.join(prepared.dataFolder, 'Local State'), '{}');
    const launched = launch(x, prepared, ['--log', '--nolog']);
    await splashStart(x, launched);
    const [game] = await findWindows(x, 'gameClass');
    await sendCloseCommand(x, game);
    assert.equal((await exitWithin(launched, 10000))?.code, 0);
    assert.equal(fs.existsSync(prepared.logsFolder), false);
    assert.deepEqual(fs.readdirSync(prepared.tmp), [], 'no log fallback and no data folder in TMPDIR');
  });
});

test('closing the splash ends only the splash; destroying the game window takes a splash with it', async () => {
  await withRun(1920, 1080, async (x, prepared) => {
    // The close command on the splash: the game window stays, black.
    const first = launch(x, prepared);
    await splashStart(x, first);
    const [splash] = await findWindows(x, 'SplashClass');
    await sendCloseCommand(x, splash);
    await waitFor(async () => (await findWindows(x, 'SplashClass')).length === 0, 5000, 'the splash to close');
    const [game] = await findWindows(x, 'gameClass');
    assert.ok(game);
    assert.ok(isAllBlack(await screenshot(x)));
    assert.equal(await exitWithin(first, 300), null, 'still running');
    await sendCloseCommand(x, game);
    assert.equal((await exitWithin(first, 10000))?.code, 0);

    // The game window destroyed by another client during the splash.
    const second = launch(x, prepared);
    await splashStart(x, second);
    await xtool(x, 'xdotool', ['search', '--classname', '^gameClass$', 'windowclose']);
    const exit = await exitWithin(second, 10000);
    assert.equal(exit?.code, 0);
    assert.deepEqual(await findWindows(x, 'SplashClass'), []);
  });
});

test('a developer build shows no splash, says so in its log and turns windowed on F1', async () => {
  const x = await startXvfb(1920, 1080);
  const prepared = prepareRun(developerProgramPath);
  try {
    const launched = launch(x, prepared, ['--log']);
    const [game] = await windowsOf(x, 'gameClass', launched);
    for (let i = 0; i < 10; ++i) {
      assert.deepEqual(await findWindows(x, 'SplashClass'), [], 'no splash window');
      await sleep(100);
    }
    await xtool(x, 'xdotool', ['key', 'F1']);
    await waitFor(async () => (await windowGeometry(x, game)).width === 1440, 5000, 'the windowed mode');
    assert.deepEqual(await windowGeometry(x, game), { left: 240, top: 0, width: 1440, height: 1080, viewable: true });
    await xtool(x, 'xdotool', ['key', 'F1']);  // again: the same rectangle
    await sleep(200);
    assert.deepEqual(await windowGeometry(x, game), { left: 240, top: 0, width: 1440, height: 1080, viewable: true });

    await sendCloseCommand(x, game);
    assert.equal((await exitWithin(launched, 10000))?.code, 0);
    const log = readLog(prepared.logFiles()[0]);
    assert.equal(log.entries[2], `[SESSION] developer mode: ON; log: ${prepared.logFiles()[0]}`);
  } finally {
    await x.stop();
    prepared.remove();
  }
});

test('SIGTERM acts as the close command: the normal shutdown runs and exits with 0', async () => {
  await withRun(1920, 1080, async (x, prepared) => {
    fs.mkdirSync(prepared.dataFolder, { recursive: true });
    const launched = launch(x, prepared, ['--log']);
    await splashStart(x, launched);
    launched.child.kill('SIGTERM');
    const exit = await exitWithin(launched, 10000);
    assert.equal(exit?.code, 0);
    assert.equal(exit.signal, null);
    assert.equal(fs.existsSync(prepared.dataFolder), false);
    assert.match(readLog(prepared.logFiles()[0]).entries.at(-1), /^\[SESSION\] end\. Duration /);
  });
});

test('when the X server goes away the run still ends through the shutdown, with 0', async () => {
  const x = await startXvfb(1920, 1080);
  const prepared = prepareRun();
  try {
    fs.mkdirSync(prepared.dataFolder, { recursive: true });
    const launched = launch(x, prepared, ['--log']);
    await splashStart(x, launched);
    await x.stop();
    const exit = await exitWithin(launched, 10000);
    assert.equal(exit?.code, 0);
    assert.equal(fs.existsSync(prepared.dataFolder), false);
    const entries = readLog(prepared.logFiles()[0]).entries;
    assert.ok(entries.includes('[SESSION ERROR] the connection to the window system was lost'));
    assert.match(entries.at(-1), /^\[SESSION\] end\. Duration /);
  } finally {
    prepared.remove();
  }
});

test('without an X display the run ends at once through the shutdown, with 0', async () => {
  const prepared = prepareRun();
  try {
    fs.mkdirSync(prepared.dataFolder, { recursive: true });
    const launched = launch({ display: '' }, prepared, ['--log']);
    const exit = await exitWithin(launched, 10000);
    assert.equal(exit?.code, 0);
    assert.equal(exit.stderr, 'quillora: cannot open the X display ""; start the game in a desktop session\n');
    assert.equal(fs.existsSync(prepared.dataFolder), false);
    const entries = readLog(prepared.logFiles()[0]).entries;
    assert.ok(entries.includes('[SESSION ERROR] the game window could not be created'), entries.join('\n'));
    assert.ok(!entries.some((entry) => entry.startsWith('[WEBVIEW2')), 'no browser request without a window');
    assert.match(entries.at(-1), /^\[SESSION\] end\. Duration /);
  } finally {
    prepared.remove();
  }
});

test('an X display that comes up just after the start is waited for: the splash shows', async () => {
  const prepared = prepareRun();
  const number = 1000 + Math.floor(Math.random() * 29000);
  let x = null;
  try {
    const launched = launch({ display: `:${number}` }, prepared);
    await sleep(500);
    x = await startXvfb(1920, 1080, { number });
    await splashStart(x, launched);
    const [game] = await findWindows(x, 'gameClass');
    await sendCloseCommand(x, game);
    assert.equal((await exitWithin(launched, 10000))?.code, 0);
  } finally {
    await x?.stop();
    prepared.remove();
  }
});

// The processes whose command line names the folder (the fake browser's shell loop).
function processesNaming(folder) {
  return fs.readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).filter((entry) => {
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      return stat[stat.lastIndexOf(')') + 2] !== 'Z' && fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes(folder);
    } catch {
      return false;  // gone meanwhile
    }
  });
}

test('the close command while the browser has not answered yet ends the run at once, the browser with it', async () => {
  await withRun(1024, 768, async (x, prepared) => {
    const folder = path.join(prepared.root, 'fake-browser');
    fs.mkdirSync(folder);
    // It tells its version; started as the browser, a loop in the shell keeps
    // its command line (with the data folder) while it never answers.
    fs.writeFileSync(path.join(folder, 'chromium'),
      '#!/bin/sh\n[ "$1" = --version ] && { echo "Chromium 149.0.4022.49"; exit 0; }\nwhile :; do sleep 1; done\n',
      { mode: 0o755 });
    const launched = launch(x, prepared, ['--log'], { browserPath: `${folder}:/usr/bin:/bin` });
    await waitFor(() => processesNaming(prepared.dataFolder).length > 0, 20000, 'the silent browser');
    const [game] = await findWindows(x, 'gameClass');
    const closed = Date.now();
    await sendCloseCommand(x, game);
    const exit = await exitWithin(launched, 10000);
    const took = Date.now() - closed;
    assert.ok(exit, 'the program ended');
    assert.equal(exit.code, 0);
    // Far below the first answer's 30 s limit, and below the 3 s a closed browser gets to end by itself.
    assert.ok(took < 2500, `the run ended ${took} ms after the close command:\n${readLog(prepared.logFiles()[0]).entries.join("\n")}`);
    assert.deepEqual(processesNaming(prepared.dataFolder), [], 'no browser process left');
    assert.equal(fs.existsSync(prepared.dataFolder), false, 'the data folder is removed');
    const entries = readLog(prepared.logFiles()[0]).entries;
    assert.ok(!entries.some((entry) => entry.includes('progress not saved')), entries.join('\n'));
    assert.equal(exit.stderr, '', 'nothing on stderr: the browser did not fail, the player ended the run');
  });
});

test('a browser that exits at once or never answers leaves the black window, and one line on stderr says why', async () => {
  await withRun(1024, 768, async (x) => {
    const cases = [
      { name: 'exits', script: 'exit 3', said: /^quillora: the browser exited before it answered \(HRESULT 0x80004005\); .*install the chromium package again\n$/ },
      { name: 'never answers', script: 'exec sleep 120', said: /^quillora: the browser started but never answered in 30 s .*install the chromium package in a current version\n$/ },
      // The real browser, whose data folder went bad under it (a file in its place): it cannot make the folder and ends.
      {
        name: 'cannot make its data folder',
        script: 'for a; do case "$a" in --user-data-dir=*) d=${a#--user-data-dir=};; esac; done\n'
          + 'rm -rf "$d" && echo x > "$d" && exec /usr/bin/chromium --headless "$@"',
        said: /^quillora: the browser exited before it answered: its data folder \/\S+\/gameData is not a folder; free some space there, or set TMPDIR to a folder of your own with room\n$/,
      },
    ];
    // Side by side: the second waits out the first answer's time limit.
    await Promise.all(cases.map(async ({ name, script, said }) => {
      const prepared = prepareRun();
      try {
        const folder = path.join(prepared.root, 'fake-browser');
        fs.mkdirSync(folder);
        fs.writeFileSync(path.join(folder, 'chromium'), `#!/bin/sh\n${script}\n`, { mode: 0o755 });
        const launched = launch(x, prepared, [], { browserPath: `${folder}:/usr/bin:/bin` });
        await waitFor(() => launched.stderr().endsWith('\n'), 60000, `the line for a browser that ${name}`);
        assert.match(launched.stderr(), said, name);
        assert.equal(await exitWithin(launched, 100), null, `${name}: the shell keeps its window`);
        const [game] = await findWindows(x, 'gameClass');
        assert.ok(game, `${name}: the game window is there`);
        launched.child.kill('SIGTERM');
        const exit = await exitWithin(launched, 10000);
        assert.ok(exit, `${name}: the program ended`);
        assert.equal(exit.code, 0);
        assert.equal(exit.stderr.split('\n').length, 2, `${name}: one line only: ${exit.stderr}`);
      } finally {
        prepared.remove();
      }
    }));
  });
});

// What every test here stands on: a program that connects while a test's
// xdotool or xwininfo disconnects must find the display.
test('the tests\' X server takes a new client while another comes and goes', async () => {
  const x = await startXvfb(640, 480);
  try {
    let done = false;
    const churn = (async () => {
      while (!done) await xtool(x, 'xdpyinfo', []).catch(() => {});
    })();
    let refused = 0;
    for (let i = 0; i < 300; ++i) await xtool(x, 'xprop', ['-root', '_NET_WM_NAME']).catch(() => ++refused);
    done = true;
    await churn;
    assert.equal(refused, 0, 'connections refused');
  } finally {
    await x.stop();
  }
});
