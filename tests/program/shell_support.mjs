// What the shell's program-level tests share: an Xvfb of their own, an
// optional openbox on it, the program copied into a fresh folder (so its log,
// temporary folder and data folder are the test's own), screenshots as raw
// RGB, and the close command sent over the X protocol itself.
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const run = promisify(execFile);
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const sourceDir = process.env.QUILLORA_SOURCE_DIR ?? path.resolve(import.meta.dirname, '../..');
export const buildDir = process.env.QUILLORA_BUILD_DIR ?? path.join(sourceDir, 'build');
export const programPath = process.env.QUILLORA_EXE ?? path.join(buildDir, 'quillora');
export const developerProgramPath = path.join(path.dirname(programPath), 'shell', 'quillora_developer');

// Polls until check() gives something truthy; throws after timeoutMs.
export async function waitFor(check, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// An X server on a display number picked at random from a wide range (the
// lowest free number, which Xvfb would pick by itself, is often one that a
// server of a test running beside is just giving up; a number in use makes
// the server exit at once: try another). It never resets: by default an X
// server resets when its last client leaves and refuses the connections that
// come meanwhile, so a program starting while a test's xdotool or xwininfo
// disconnects could not open the display (seen: 11 of 300 connections
// refused while another client came and went; none with -noreset).
export async function startXvfb(width = 1920, height = 1080, { number: given } = {}) {
  for (let attempt = 0; ; ++attempt) {
    const number = String(given ?? 1000 + Math.floor(Math.random() * 29000));
    const server = spawn('Xvfb', [`:${number}`, '-displayfd', '3', '-screen', '0', `${width}x${height}x24`,
      '-nolisten', 'tcp', '-noreset'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    // The server writes its number once it takes connections.
    const ready = await new Promise((resolve) => {
      let text = '';
      server.stdio[3].on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(true);
      });
      server.on('exit', () => resolve(false));
    });
    if (!ready) {
      if (given !== undefined || attempt >= 20) throw new Error('Xvfb did not start');
      continue;
    }
    const display = `:${number}`;
    return {
      display,
      number,
      width,
      height,
      env: { DISPLAY: display },
      async stop() {
        server.kill('SIGTERM');
        await new Promise((resolve) => (server.exitCode !== null || server.signalCode !== null ? resolve()
          : server.on('exit', resolve)));
      },
    };
  }
}

export async function startOpenbox(x, home) {
  let stderr = '';
  const wm = spawn('openbox', ['--sm-disable'], {
    env: { ...process.env, DISPLAY: x.display, HOME: home },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  wm.stderr.on('data', (chunk) => (stderr += chunk));
  const stop = async () => {
    wm.kill('SIGTERM');
    await new Promise((resolve) => (wm.exitCode !== null || wm.signalCode !== null ? resolve() : wm.on('exit', resolve)));
  };
  // Openbox announces itself before it is ready: windows mapped in that
  // gap are never managed (nor shown). Its focus-cycle popup is made late
  // in its start-up, just before it adopts windows and takes events.
  try {
    await waitFor(async () => {
      if (wm.exitCode !== null || wm.signalCode !== null) {
        throw new Error(`openbox ended (code ${wm.exitCode}, signal ${wm.signalCode})`);
      }
      const { stdout } = await xtool(x, 'xwininfo', ['-root', '-tree']).catch(() => ({ stdout: '' }));
      return stdout.includes('OPENBOX_FOCUS_CYCLE_POPUP');
    }, 20000, 'openbox');
  } catch (error) {
    // Callers start openbox before their clean-up is armed: a failed start
    // takes its X server along, or the test would wait on it until killed.
    await stop();
    await x.stop();
    throw new Error(`${error.message}; its standard error: ${stderr}`);
  }
  await sleep(200);
  return { stop };
}

// x.env may add what a desktop's X server asks for besides DISPLAY
// (XAUTHORITY for a compositor's XWayland).
export function xtool(x, command, args) {
  return run(command, args, { env: { ...process.env, ...x.env, DISPLAY: x.display }, maxBuffer: 64 * 1024 * 1024,
    encoding: 'utf8' });
}

// Window ids (decimal) of a WM_CLASS instance name; none when there are none.
export async function findWindows(x, className) {
  const result = await xtool(x, 'xdotool', ['search', '--classname', `^${className}$`]).catch(() => ({ stdout: '' }));
  return result.stdout.split('\n').map((line) => line.trim()).filter(Boolean).map(Number);
}

// Waits for at least count windows of a class while the program runs; a
// program that ended meanwhile fails the wait at once, saying how it ended.
export async function windowsOf(x, className, launched, { count = 1, timeoutMs = 20000 } = {}) {
  return waitFor(async () => {
    const { exitCode, signalCode } = launched.child;
    if (exitCode !== null || signalCode !== null) {
      throw new Error(`the program ended (code ${exitCode}, signal ${signalCode}) before ${count} ${className} `
        + `window(s) showed; its standard error: ${launched.stderr()}`);
    }
    const ids = await findWindows(x, className);
    return ids.length >= count && ids;
  }, timeoutMs, `${count} ${className} window(s)`);
}

export async function windowGeometry(x, id) {
  const { stdout } = await xtool(x, 'xwininfo', ['-id', String(id)]);
  const value = (label) => Number(stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return {
    left: value('Absolute upper-left X'),
    top: value('Absolute upper-left Y'),
    width: value('Width'),
    height: value('Height'),
    viewable: stdout.includes('IsViewable'),
  };
}

export async function windowProperties(x, id) {
  const { stdout } = await xtool(x, 'xprop', ['-id', String(id)]);
  return stdout;
}

// The whole screen as width * height * 3 bytes of RGB.
export async function screenshot(x, savePath) {
  const { stdout } = await run('import', ['-display', x.display, '-window', 'root', '-depth', '8', 'rgb:-'], {
    encoding: 'buffer',
    maxBuffer: 64 * 1024 * 1024,
  });
  if (savePath) {
    await run('import', ['-display', x.display, '-window', 'root', savePath]);
  }
  return stdout;
}

// A picture flattened over black, as raw RGB, with its size.
export async function pictureOverBlack(pngPath) {
  const { stdout: size } = await run('identify', ['-format', '%w %h', pngPath], { encoding: 'utf8' });
  const [width, height] = size.trim().split(' ').map(Number);
  const { stdout } = await run('convert', [pngPath, '-background', 'black', '-flatten', '-depth', '8', 'rgb:-'], {
    encoding: 'buffer',
    maxBuffer: 64 * 1024 * 1024,
  });
  return { width, height, pixels: stdout };
}

// Compares the screen with the picture placed at (left, top), at every
// step-th pixel of the screen: inside the picture its pixels, outside black.
// Returns the number of mismatches and the first few.
export function compareWithPicture(shot, screenWidth, screenHeight, picture, left, top, step = 7, tolerance = 6) {
  const mismatches = [];
  let count = 0;
  for (let y = 0; y < screenHeight; y += step) {
    for (let x = 0; x < screenWidth; x += step) {
      const px = x - left;
      const py = y - top;
      const inside = px >= 0 && py >= 0 && px < picture.width && py < picture.height;
      const at = (y * screenWidth + x) * 3;
      for (let c = 0; c < 3; ++c) {
        const expected = inside ? picture.pixels[(py * picture.width + px) * 3 + c] : 0;
        if (Math.abs(shot[at + c] - expected) > tolerance) {
          ++count;
          if (mismatches.length < 5) mismatches.push({ x, y, c, got: shot[at + c], expected });
          break;
        }
      }
    }
  }
  return { count, mismatches };
}

// Whether the splash shows a picture exactly, at (left, top), while it is
// fully opaque: the logo 800-2200 ms after the splash began, the warning
// 3800-5200 ms. The test sees the splash window later than it began, and on a
// loaded machine a screenshot lands later than asked, so screenshots are
// taken through most of that span (from seenAt, when the test saw the
// window) and the first exact one counts; otherwise the last one says what
// differed.
export async function splashPictureShown(x, seenAt, picture, { phase, left, top, step = 7 }) {
  const [from, to] = phase === 'logo' ? [900, 2100] : [3900, 5100];
  await sleep(Math.max(0, seenAt + from - Date.now()));
  for (;;) {
    const result = compareWithPicture(await screenshot(x), x.width, x.height, picture, left, top, step);
    if (result.count === 0 || Date.now() > seenAt + to) return result;
  }
}

export function isAllBlack(shot) {
  for (let i = 0; i < shot.length; ++i) if (shot[i] > 2) return false;
  return true;
}

// A fresh folder with the program copied in: its own "logs" beside it, its
// own HOME and TMPDIR, and a PATH without any browser (the runtime-missing
// path) unless browserPath is given.
export function prepareRun(program = programPath) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quillora-shell-'));
  const bin = path.join(root, 'bin');
  const home = path.join(root, 'home');
  const tmp = path.join(root, 'tmp');
  const emptyPath = path.join(root, 'empty-path');
  for (const folder of [bin, home, tmp, emptyPath]) fs.mkdirSync(folder, { recursive: true });
  const exe = path.join(bin, 'quillora');
  fs.copyFileSync(program, exe);
  fs.chmodSync(exe, 0o755);
  return {
    root,
    bin,
    home,
    tmp,
    exe,
    dataFolder: path.join(tmp, 'gameData'),
    logsFolder: path.join(bin, 'logs'),
    logFiles() {
      if (!fs.existsSync(this.logsFolder)) return [];
      return fs.readdirSync(this.logsFolder).filter((name) => name.endsWith('.log')).map((name) => path.join(this.logsFolder, name));
    },
    remove() {
      fs.rmSync(root, { recursive: true, force: true });
    },
    emptyPath,
  };
}

// Starts the program; exited resolves with { code, signal, at } (at: the
// Date.now() of the exit).
export function launch(x, prepared, args = [], { browserPath } = {}) {
  const child = spawn(prepared.exe, args, {
    env: {
      ...x.env,
      DISPLAY: x.display,
      HOME: prepared.home,
      TMPDIR: prepared.tmp,
      PATH: browserPath ?? prepared.emptyPath,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => resolve({ code, signal, at: Date.now(), stderr })));
  // What it has written on standard error so far.
  return { child, exited, stderr: () => stderr };
}

export async function exitWithin(launched, ms) {
  // The timer goes with the answer: a pending one would keep the test file's
  // process alive for the rest of its span.
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(() => resolve(null), ms); });
  try {
    return await Promise.race([launched.exited, late]);
  } finally {
    clearTimeout(timer);
  }
}

// The session log as entries (the prefix stripped), with its byte order mark.
export function readLog(file) {
  const bytes = fs.readFileSync(file);
  const byteOrderMark = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
  const text = bytes.subarray(byteOrderMark ? 3 : 0).toString('utf8');
  const prefix = /^\[\d\d:\d\d:\d\d\.\d\d\d \+[ \d]+\.\d\d\ds\] /;
  const entries = [];
  for (const line of text.split('\r\n')) {
    if (prefix.test(line)) entries.push(line.replace(prefix, ''));
    else if (line && entries.length) entries[entries.length - 1] += '\n' + line;
  }
  return { byteOrderMark, entries };
}

// The system's close command for a window: a WM_PROTOCOLS client message
// carrying WM_DELETE_WINDOW, spoken straight over the X protocol (no window
// manager needed).
export async function sendCloseCommand(x, windowId) {
  const socket = net.createConnection(`/tmp/.X11-unix/X${x.number}`);
  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('error', reject);
  });
  let buffered = Buffer.alloc(0);
  const waiters = [];
  socket.on('data', (chunk) => {
    buffered = Buffer.concat([buffered, chunk]);
    while (waiters.length && buffered.length >= waiters[0].bytes) {
      const { bytes, resolve } = waiters.shift();
      const head = buffered.subarray(0, bytes);
      buffered = buffered.subarray(bytes);
      resolve(head);
    }
  });
  const read = (bytes) => new Promise((resolve) => {
    waiters.push({ bytes, resolve });
    socket.emit('data', Buffer.alloc(0));
  });

  const setup = Buffer.alloc(12);
  setup.write('l', 0);
  setup.writeUInt16LE(11, 2);
  socket.write(setup);
  const head = await read(8);
  if (head[0] !== 1) throw new Error('X connection refused');
  await read(head.readUInt16LE(6) * 4);

  // Replies of one kind only: skip events (and errors) until a reply.
  const reply = async () => {
    for (;;) {
      const message = await read(32);
      if (message[0] === 1) {
        await read(message.readUInt32LE(4) * 4);
        return message;
      }
      if (message[0] === 0) throw new Error(`X error ${message[1]}`);
    }
  };
  const internAtom = async (name) => {
    const padded = Math.ceil(name.length / 4) * 4;
    const request = Buffer.alloc(8 + padded);
    request[0] = 16;
    request.writeUInt16LE(2 + padded / 4, 2);
    request.writeUInt16LE(name.length, 4);
    request.write(name, 8, 'latin1');
    socket.write(request);
    return (await reply()).readUInt32LE(8);
  };
  const protocols = await internAtom('WM_PROTOCOLS');
  const deleteWindow = await internAtom('WM_DELETE_WINDOW');

  const send = Buffer.alloc(44);
  send[0] = 25;  // SendEvent, no propagation, no event mask: to the window's owner
  send.writeUInt16LE(11, 2);
  send.writeUInt32LE(windowId, 4);
  send.writeUInt32LE(0, 8);
  send[12] = 33;  // ClientMessage
  send[13] = 32;
  send.writeUInt32LE(windowId, 16);
  send.writeUInt32LE(protocols, 20);
  send.writeUInt32LE(deleteWindow, 24);
  socket.write(send);
  // A round trip, so the event has left the server before we hang up.
  const focus = Buffer.alloc(4);
  focus[0] = 43;
  focus.writeUInt16LE(1, 2);
  socket.write(focus);
  await reply();
  socket.end();
}

// Every process in a process group, zombies included.
export function processGroupMembers(group) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) === group) found.push(`${entry} ${fields[0]} ${stat.slice(stat.indexOf('('), stat.lastIndexOf(')') + 1)}`);
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// A PATH whose first chromium is the system's Chromium behind a wrapper with
// what a display without a GPU needs for WebGL and no network chatter.
export function systemChromiumPath(prepared) {
  const folder = path.join(prepared.root, 'browser-bin');
  fs.mkdirSync(folder, { recursive: true });
  const wrapper = path.join(folder, 'chromium');
  fs.writeFileSync(wrapper, '#!/bin/sh\nexec /usr/bin/chromium --enable-unsafe-swiftshader --use-angle=swiftshader '
    + '--disable-background-networking --disable-component-update "$@"\n');
  fs.chmodSync(wrapper, 0o755);
  return `${folder}:/usr/bin:/bin`;
}
