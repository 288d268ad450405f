// The desktops players use, started here headless or nested: each starter
// gives an X server to run the program on (Xvfb, or the compositor's own
// XWayland), a keyboard whose keys arrive as a real keyboard's do (through
// the compositor where it takes remote input), the desktop's own close
// command, and stop(). A desktop that cannot start on this machine throws
// DesktopUnavailable with the reason, and its test is skipped.
// desktopGameTest() runs the checks every desktop must pass; another desktop
// or another check is a few lines in a *.test.mjs file.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  findWindows, launch, prepareRun, readLog, sleep, startOpenbox, startXvfb, systemChromiumPath, waitFor,
  windowGeometry, windowsOf, xtool,
} from './shell_support.mjs';

export class DesktopUnavailable extends Error {}

// A time limit that does not keep the test's process alive once the test is
// over.
const deadline = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());

const kWidth = 1920;
const kHeight = 1080;

// A process of the desktop's with its standard error kept (its last lines
// say why it could not start) and a stop that waits for its end.
function start(command, args, env, { stdout = false } = {}) {
  const child = spawn(command, args, { env, stdio: ['ignore', stdout ? 'pipe' : 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  let failed = false;
  child.on('error', (error) => {
    failed = true;
    stderr += String(error);
  });
  const ended = () => failed || child.exitCode !== null || child.signalCode !== null;
  return {
    child,
    ended,
    stderr: () => stderr.split('\n').slice(-8).join('\n'),
    async stop() {
      if (!ended() && child.pid) child.kill('SIGTERM');
      await Promise.race([new Promise((resolve) => (ended() || !child.pid ? resolve() : child.on('exit', resolve))),
        deadline(5000).then(() => child.kill('SIGKILL'))]);
    },
  };
}

// A private D-Bus session bus: the desktop's services (mutter's remote
// desktop, KWin's shortcuts) are the test's alone.
async function startSessionBus() {
  const bus = start('dbus-daemon', ['--session', '--nofork', '--print-address=1'], process.env, { stdout: true });
  let text = '';
  const address = await Promise.race([
    new Promise((resolve) => bus.child.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    })),
    new Promise((resolve) => bus.child.on('exit', () => resolve(null))),
    deadline(10000).then(() => null)]);
  if (!address) {
    await bus.stop();
    throw new DesktopUnavailable(`no D-Bus session bus: ${bus.stderr()}`);
  }
  return { address, stop: () => bus.stop() };
}

// A folder of the desktop's own: HOME (its settings) and XDG_RUNTIME_DIR.
function desktopFolder() {
  const root = fs.mkdtempSync(path.join(fs.realpathSync(process.env.TMPDIR ?? '/tmp'), 'quillora-desktop-'));
  for (const name of ['home', 'runtime']) fs.mkdirSync(path.join(root, name), { mode: 0o700 });
  return { root, home: path.join(root, 'home'), runtime: path.join(root, 'runtime') };
}

// Runs the starting steps; whatever was started goes again when a later
// step fails.
async function starting(steps) {
  const stops = [];
  const stopAll = async () => {
    for (const stop of stops.reverse()) await stop().catch(() => {});
  };
  try {
    const desktop = await steps((stop) => stops.push(stop));
    return { ...desktop, stop: stopAll };
  } catch (error) {
    await stopAll();
    throw error;
  }
}

// Waits until a window manager has announced itself on the root window of
// x, as long as the process runs.
async function managerReady(x, manager, name) {
  try {
    await waitFor(async () => {
      if (manager.ended()) return true;
      const { stdout } = await xtool(x, 'xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).catch(() => ({ stdout: '' }));
      return /window id #/.test(stdout);
    }, 30000, name);
  } catch {
    throw new DesktopUnavailable(`${name} did not announce itself in 30 s: ${manager.stderr()}`);
  }
  if (manager.ended()) throw new DesktopUnavailable(`${name} ended at start: ${manager.stderr()}`);
}

// Keys as the X server's own test extension presses them: on Xvfb they go
// through the server's input path as a keyboard's do, past the window
// manager's key grabs.
function xtestKeyboard(x) {
  return {
    async press(keys) {
      await xtool(x, 'xdotool', ['key', keys.join('+')]);
    },
  };
}

const kKeysyms = { Return: 0xff0d, space: 0x20, Shift_L: 0xffe1, Alt_L: 0xffe9, F4: 0xffc1, a: 0x61 };

// mutter's remote-desktop session (tests/program/desktops/mutter_keyboard.py):
// its keys enter the compositor as a remote keyboard's and go to the focused
// client, XWayland's windows included.
async function mutterKeyboard(env) {
  const helper = spawn('/usr/bin/python3', [path.join(import.meta.dirname, 'desktops', 'mutter_keyboard.py')],
    { env, stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  helper.stderr.on('data', (chunk) => (stderr += chunk));
  const lines = [];
  let buffered = '';
  helper.stdout.on('data', (chunk) => {
    buffered += chunk;
    const parts = buffered.split('\n');
    buffered = parts.pop();
    lines.push(...parts);
  });
  let answered = 0;
  const next = (what) => waitFor(() => {
    if (helper.exitCode !== null) throw new Error(`the remote keyboard ended: ${stderr}`);
    return lines.length > answered && ++answered;
  }, 10000, what);
  try {
    await next('the remote-desktop session');
  } catch (error) {
    helper.kill();
    throw new DesktopUnavailable(`mutter's remote desktop: ${error.message}`);
  }
  const send = async (keysym, pressed) => {
    helper.stdin.write(`${keysym.toString(16)} ${pressed ? 1 : 0}\n`);
    await next('the key sent');
  };
  return {
    async press(keys) {
      for (const key of keys) await send(kKeysyms[key], true);
      for (const key of [...keys].reverse()) await send(kKeysyms[key], false);
    },
    stop: async () => {
      helper.stdin.end();
      await Promise.race([new Promise((resolve) => helper.on('exit', resolve)), deadline(3000)]);
      helper.kill('SIGKILL');
    },
  };
}

// An X server on a compositor's XWayland: the display it serves and the
// authority file it takes, from its command line.
async function xwaylandOf(compositor, name) {
  const xwayland = await waitFor(() => {
    if (compositor.ended()) throw new DesktopUnavailable(`${name} ended at start: ${compositor.stderr()}`);
    for (const pid of fs.readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
      try {
        const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
        if (!status.includes(`PPid:\t${compositor.child.pid}\n`)) continue;
        const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
        if (path.basename(args[0]) === 'Xwayland') return args;
      } catch {
        // gone meanwhile
      }
    }
    return null;
  }, 30000, `${name}'s XWayland`).catch((error) => {
    throw error instanceof DesktopUnavailable ? error
      : new DesktopUnavailable(`${name} started no XWayland in 30 s: ${compositor.stderr()}`);
  });
  const display = xwayland.find((arg) => /^:\d+$/.test(arg));
  const auth = xwayland[xwayland.indexOf('-auth') + 1];
  const env = xwayland.includes('-auth') ? { XAUTHORITY: auth } : {};
  return { display, number: display.slice(1), width: kWidth, height: kHeight, env };
}

// GNOME on Wayland: mutter headless with one virtual monitor, XWayland, its
// remote desktop on a private session bus.
export function startMutterWayland(command = 'mutter') {
  return starting(async (onStop) => {
    const folder = desktopFolder();
    onStop(async () => fs.rmSync(folder.root, { recursive: true, force: true }));
    const bus = await startSessionBus();
    onStop(bus.stop);
    const socket = `quillora-${process.pid}-${Date.now()}`;
    const env = { ...process.env, HOME: folder.home, XDG_RUNTIME_DIR: folder.runtime,
      DBUS_SESSION_BUS_ADDRESS: bus.address, DISPLAY: '', WAYLAND_DISPLAY: '' };
    const mutter = start(command, ['--headless', '--wayland', '--virtual-monitor', `${kWidth}x${kHeight}`,
      `--wayland-display=${socket}`], env);
    onStop(mutter.stop);
    const base = await xwaylandOf(mutter, 'mutter');
    const x = { ...base, env: { ...base.env, WAYLAND_DISPLAY: socket, XDG_RUNTIME_DIR: folder.runtime } };
    await managerReady(x, mutter, 'mutter');
    const keyboard = await mutterKeyboard({ ...env, ...x.env });
    onStop(keyboard.stop);
    // A new remote keyboard's first keys go to setting up its key map in
    // XWayland: the test presses Shift until the page hears one.
    return { x, keyboard, newKeyboard: true, close: () => keyboard.press(['Alt_L', 'F4']) };
  });
}

// A window manager on an Xvfb of the test's own, on a private session bus.
function startOnXvfb(name, command, args, { home = () => {} } = {}) {
  return starting(async (onStop) => {
    const folder = desktopFolder();
    onStop(async () => fs.rmSync(folder.root, { recursive: true, force: true }));
    home(folder.home);
    const x = await startXvfb(kWidth, kHeight);
    onStop(x.stop);
    const bus = await startSessionBus();
    onStop(bus.stop);
    const manager = start(command, typeof args === 'function' ? args(folder.home) : args, { ...process.env, DISPLAY: x.display, HOME: folder.home,
      XDG_RUNTIME_DIR: folder.runtime, DBUS_SESSION_BUS_ADDRESS: bus.address });
    onStop(manager.stop);
    await managerReady(x, manager, name);
    const keyboard = xtestKeyboard(x);
    return { x, keyboard, close: () => keyboard.press(['Alt_L', 'F4']) };
  });
}

// openbox, as the other program tests run it.
export function startOpenboxDesktop() {
  return starting(async (onStop) => {
    const folder = desktopFolder();
    onStop(async () => fs.rmSync(folder.root, { recursive: true, force: true }));
    const x = await startXvfb(kWidth, kHeight);
    // A failed start stops its X server itself.
    const manager = await startOpenbox(x, folder.home).catch((error) => {
      throw new DesktopUnavailable(error.message);
    });
    onStop(x.stop);
    onStop(manager.stop);
    const keyboard = xtestKeyboard(x);
    return { x, keyboard, close: () => keyboard.press(['Alt_L', 'F4']) };
  });
}

// GNOME on X11.
export const startMutterX11 = () => startOnXvfb('mutter --x11', 'mutter', ['--x11', '--replace', '--sm-disable']);

// Xfce's window manager, without its compositor (Xvfb has no GL to give it).
export const startXfwm4 = () => startOnXvfb('xfwm4', 'xfwm4', ['--compositor=off', '--sm-client-disable']);

// i3 with its stock key for closing a window ($mod+Shift+q, Alt as $mod) and
// no bar: nothing but the window manager itself.
export const startI3 = () => startOnXvfb('i3', 'i3', (home) => ['-c', path.join(home, 'i3.config')], {
  home: (home) => fs.writeFileSync(path.join(home, 'i3.config'), 'bindsym Mod1+Shift+q kill\n'),
}).then((desktop) => ({ ...desktop, close: () => desktop.keyboard.press(['Alt_L', 'Shift_L', 'q']) }));

// KDE Plasma on Wayland: kwin on a virtual output with XWayland. Its file
// capability (CAP_SYS_RESOURCE) keeps an unprivileged user from starting it,
// so a private copy without it runs. Keys go through XWayland's own test
// extension (kwin takes remote keys only from a Wayland client); its close
// is kwin's own "Window Close" action, over its shortcut service.
export function startKwinWayland() {
  return starting(async (onStop) => {
    const folder = desktopFolder();
    onStop(async () => fs.rmSync(folder.root, { recursive: true, force: true }));
    const kwin = path.join(folder.root, 'kwin_wayland');
    try {
      fs.copyFileSync('/usr/bin/kwin_wayland', kwin);
    } catch (error) {
      throw new DesktopUnavailable(`no kwin_wayland: ${error.message}`);
    }
    fs.chmodSync(kwin, 0o755);
    // A copy has no file capability; setcap -r says so and changes nothing.
    await new Promise((resolve) => spawn('setcap', ['-r', kwin], { stdio: 'ignore' }).on('exit', resolve)
      .on('error', resolve));
    const bus = await startSessionBus();
    onStop(bus.stop);
    const socket = `quillora-${process.pid}-${Date.now()}`;
    const env = { ...process.env, HOME: folder.home, XDG_RUNTIME_DIR: folder.runtime,
      DBUS_SESSION_BUS_ADDRESS: bus.address, DISPLAY: '', WAYLAND_DISPLAY: '', QT_QPA_PLATFORM: '' };
    const compositor = start(kwin, ['--virtual', '--xwayland', '--width', String(kWidth), '--height',
      String(kHeight), '--socket', socket, '--no-lockscreen'], env);
    onStop(compositor.stop);
    const base = await xwaylandOf(compositor, 'kwin_wayland');
    const x = { ...base, env: { ...base.env, WAYLAND_DISPLAY: socket, XDG_RUNTIME_DIR: folder.runtime } };
    await managerReady(x, compositor, 'kwin_wayland');
    const close = () => new Promise((resolve, reject) => spawn('gdbus', ['call', '--session', '--dest',
      'org.kde.kglobalaccel', '--object-path', '/component/kwin', '--method',
      'org.kde.kglobalaccel.Component.invokeShortcut', 'Window Close'], { env, stdio: 'ignore' })
      .on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`kwin's close: gdbus ${code}`)))));
    return { x, keyboard: xtestKeyboard(x), close };
  });
}

const kioskLines = (prepared) => {
  const [file] = prepared.logFiles();
  return file ? readLog(file).entries.filter((entry) => entry.startsWith('[KIOSK] ')) : [];
};

// Processes still running from the test's folder (the browser's data
// folder is inside it).
function processesOf(root) {
  return fs.readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(root);
    } catch {
      return false;
    }
  });
}

// The children of a window, as xwininfo lists them: id and size.
async function childrenOf(x, id) {
  const { stdout } = await xtool(x, 'xwininfo', ['-children', '-id', String(id)]);
  return [...stdout.matchAll(/^\s+(0x[0-9a-f]+) .*: \(.*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/gm)]
    .map(([, window, width, height, left, top]) => ({ window: Number(window), width: Number(width),
      height: Number(height), left: Number(left), top: Number(top) }));
}

// The program on a desktop, with the kiosk test's start document (it tells
// the log what the page sees of the keyboard): the splash shows, the game
// window covers the monitor with the browser's window inside it at the
// same size, keys reach the page without a click (and again after another
// window opened and closed), the desktop's close ends the run with 0 and no
// browser process is left.
// fillsMonitor or staysOnTop false: a known fault of that desktop's (the
// test still checks the rest).
export function desktopGameTest(name, startDesktop, { fillsMonitor = true, staysOnTop = true } = {}) {
  test(`on ${name} the game fills the monitor, has the keyboard without a click and closes with the desktop's close`,
    async (t) => {
      let desktop;
      try {
        desktop = await startDesktop();
      } catch (error) {
        if (error instanceof DesktopUnavailable) return t.skip(error.message);
        throw error;
      }
      const { x, keyboard } = desktop;
      const prepared = prepareRun();
      fs.cpSync(path.join(import.meta.dirname, 'kiosk_page'), path.join(prepared.root, 'page'), { recursive: true });
      const launched = launch(x, prepared, ['--log', path.join(prepared.root, 'page', 'start.html')],
        { browserPath: systemChromiumPath(prepared) });
      let other = null;
      try {
        const [splash] = await windowsOf(x, 'SplashClass', launched);
        await waitFor(async () => (await windowGeometry(x, splash).catch(() => ({}))).viewable, 10000,
          'the splash shown');
        await waitFor(() => kioskLines(prepared).some((line) => line.startsWith('[KIOSK] load')), 60000,
          'the start page');
        const [game] = await findWindows(x, 'gameClass');
        if (fillsMonitor) {
          assert.deepEqual(await windowGeometry(x, game), { left: 0, top: 0, width: kWidth, height: kHeight,
            viewable: true }, 'the game window covers the monitor');
        }
        await waitFor(async () => {
          const { width, height } = await windowGeometry(x, game);
          return (await childrenOf(x, game)).some((child) => child.width === width && child.height === height
            && child.left === 0 && child.top === 0);
        }, 10000, 'the browser\'s window inside the game window at its size');

        // Pressed again every 2 s until the page hears it: on a loaded
        // machine the keyboard may come back to the game a moment after
        // another window took it, and a key pressed meanwhile went there.
        const pressSeen = async (keys, seen) => {
          const before = kioskLines(prepared).length;
          await waitFor(async () => {
            await keyboard.press(keys);
            const end = Date.now() + 2000;
            while (Date.now() < end) {
              if (kioskLines(prepared).slice(before).includes(`[KIOSK] key ${seen}`)) return true;
              await sleep(50);
            }
            return false;
          }, 20000, `${keys.join('+')} at the page`);
        };
        // No click first: the page is given the focus by itself, then
        // the first key reaches it.
        await waitFor(() => kioskLines(prepared).some((line) => line === '[KIOSK] load true'
          || line === '[KIOSK] focus'), 20000, 'the page focused');
        if (desktop.newKeyboard) {
          await waitFor(async () => {
            await keyboard.press(['Shift_L']);
            await sleep(300);
            return kioskLines(prepared).includes('[KIOSK] key Shift');
          }, 30000, 'the new keyboard\'s first key at the page');
        }
        await pressSeen(['Return'], 'Enter');

        // Another program's window opens (behind the game where it stays on
        // top) and closes: the page has the keyboard meanwhile and after.
        other = spawnXterm(x, prepared);
        const [xterm] = await windowsOf(x, 'xterm', other);
        if (staysOnTop) await waitFor(async () => {
          const stacking = await stackingOrder(x);
          return stacking.includes(xterm) && stacking.indexOf(game) > stacking.indexOf(xterm);
        }, 10000, 'the game window above the other window');
        await pressSeen(['a'], 'a');
        other.child.kill();
        await other.exited;
        await pressSeen(['space'], ' ');

        await desktop.close();
        const exit = await Promise.race([launched.exited, deadline(15000).then(() => null)]);
        assert.equal(exit?.code, 0, `the desktop's close ends the run with 0 (${launched.stderr()})`);
        await waitFor(() => processesOf(prepared.root).length === 0, 10000, 'no browser process left');
      } finally {
        other?.child.kill('SIGKILL');
        launched.child.kill('SIGKILL');
        await desktop.stop();
        prepared.remove();
      }
    });
}

// The client windows as the window manager stacks them, bottom to top.
async function stackingOrder(x) {
  const { stdout } = await xtool(x, 'xprop', ['-root', '_NET_CLIENT_LIST_STACKING']);
  return [...stdout.matchAll(/0x[0-9a-f]+/g)].map(([id]) => Number(id));
}

// An xterm: another program's window, as a player might open one.
function spawnXterm(x, prepared) {
  const child = spawn('xterm', ['-geometry', '80x24+100+100'], {
    env: { ...process.env, ...x.env, DISPLAY: x.display, HOME: prepared.home },
    stdio: 'ignore',
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return { child, exited, stderr: () => '' };
}
