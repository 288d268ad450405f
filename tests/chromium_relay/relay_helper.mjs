// The Linux side of the Chromium relay: waits on a loopback port for the
// Edge stand-in (relay_edge_win32.cpp, run by the Windows program under
// Wine), takes the one peer that sends the token of QUILLORA_RELAY_TOKEN
// first, starts the system Chromium with the switches the shell passed (a
// Windows path in a switch is translated with winepath, so the data folder
// is the one the Windows program made and removes) on a DevTools pipe of its
// descriptors 3 and 4, and relays bytes both ways. Either side's end ends
// the other: the stand-in's end closes Chromium's pipe (Chromium then
// closes; after 10 s its process group is killed), Chromium's end closes
// the connection (cleanly for exit 0, with a reset otherwise). One browser
// per helper; the helper ends with it.
//   node relay_helper.mjs --port-file=<file> [--chromium=<program>]
//        [--browser-log=<file>] [--wait=<seconds for the stand-in>]
//        [--trace=<file>]  (every message decoded, one line each: cbor_trace.mjs)
// Exit: 0 a browser ran and ended, 3 no stand-in came, 4 Chromium did not start.
import { spawn, execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { tracer } from './cbor_trace.mjs';

const option = (name, fallback) => {
  const found = process.argv.find((a) => a.startsWith(`--${name}=`));
  return found ? found.slice(name.length + 3) : fallback;
};
const portFile = option('port-file', '');
const chromium = option('chromium', '/usr/bin/chromium');
const browserLog = option('browser-log', '');
const waitSeconds = Number(option('wait', '120'));
const trace = option('trace', '');
const token = Buffer.from(process.env.QUILLORA_RELAY_TOKEN || '');
const say = (text) => process.stderr.write(`relay: ${text}\n`);
if (token.length < 16 || !portFile) {
  say('needs QUILLORA_RELAY_TOKEN (16 characters or more) and --port-file');
  process.exit(2);
}

// What the shell does not get from the relay: its own pipe switches are
// replaced by the real pipe, and the Linux browser needs X11, no sandbox as
// root, and software WebGL on a virtual screen (as the Linux tests give it).
const dropped = /^--remote-debugging-(pipe|io-pipes)(=|$)/;
const linuxSwitches = [
  '--remote-debugging-pipe=cbor', '--ozone-platform=x11',
  ...(process.getuid() === 0 ? ['--no-sandbox'] : []),
  '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
  '--disable-background-networking', '--disable-component-update',
];

function linuxPath(windowsPath) {
  return execFileSync('winepath', ['-u', windowsPath], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
}

function translate(switches) {
  let dataFolder = '';
  const out = [];
  for (const argument of switches) {
    if (dropped.test(argument)) continue;
    const match = argument.match(/^(--[^=]+=)([A-Za-z]:\\.*)$/);
    if (!match) {
      out.push(argument);
      continue;
    }
    const translated = linuxPath(match[2]);
    if (match[1] === '--user-data-dir=') dataFolder = translated;
    out.push(match[1] + translated);
  }
  return { switches: out, dataFolder };
}

// The greeting: token, line end, a 4-byte big-endian length, the switches
// (each ended by a zero byte). Gives the switches and what followed, or
// null while incomplete; throws on a wrong token.
function readGreeting(bytes) {
  if (bytes.length < token.length + 1) return null;
  const offered = bytes.subarray(0, token.length);
  if (!crypto.timingSafeEqual(offered, token) || bytes[token.length] !== 0x0a) throw new Error('wrong token');
  const start = token.length + 1;
  if (bytes.length < start + 4) return null;
  const length = bytes.readUInt32BE(start);
  if (length > 1 << 20) throw new Error('greeting too long');
  if (bytes.length < start + 4 + length) return null;
  const text = bytes.subarray(start + 4, start + 4 + length).toString('utf8');
  return { switches: text.split('\0').slice(0, -1), rest: bytes.subarray(start + 4 + length) };
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quillora-relay-'));
let browser = null;
function finish(code) {
  if (browser && browser.exitCode === null && browser.signalCode === null) killGroup();
  killStragglers();
  fs.rmSync(scratch, { recursive: true, force: true });
  process.exit(code);
}
// Chromium's crash handler leaves the process group: it and anything else
// that names the helper's folder goes with the helper.
function killStragglers() {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      if (fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes(scratch)) process.kill(Number(entry), 'SIGKILL');
    } catch {
      // gone meanwhile
    }
  }
}
function killGroup() {
  try {
    process.kill(-browser.pid, 'SIGKILL');
  } catch {
    // already gone
  }
}
process.on('SIGTERM', () => finish(1));
process.on('SIGINT', () => finish(1));
const nobody = setTimeout(() => {
  say(`no stand-in within ${waitSeconds} s`);
  finish(3);
}, waitSeconds * 1000);

function run(socket, greeting) {
  const { switches, dataFolder } = translate(greeting.switches);
  // Chromium's crash database, GTK's caches and PulseAudio's links are
  // Linux's own: they go to the helper's folder, not into the data folder
  // the Windows program removes (which cannot take a link that points out).
  const environment = {
    ...process.env, TMPDIR: scratch, GSETTINGS_BACKEND: 'memory', XDG_CONFIG_HOME: path.join(scratch, 'config'),
    XDG_CACHE_HOME: path.join(scratch, 'cache'), XDG_DATA_HOME: path.join(scratch, 'share'),
  };
  delete environment.QUILLORA_RELAY_TOKEN;
  const log = browserLog ? fs.openSync(browserLog, 'a') : 'ignore';
  browser = spawn(chromium, [...linuxSwitches, ...switches], {
    stdio: ['ignore', log, log, 'pipe', 'pipe'], detached: true, env: environment,
  });
  browser.on('error', (error) => {
    say(`Chromium did not start: ${error.message}`);
    socket.resetAndDestroy();
    finish(4);
  });
  const toBrowser = browser.stdio[3], fromBrowser = browser.stdio[4];
  toBrowser.on('error', () => {});
  toBrowser.write(greeting.rest);
  if (trace) {
    const commands = tracer(trace, '>');
    commands(greeting.rest);
    socket.on('data', commands);
    fromBrowser.on('data', tracer(trace, '<'));
  }
  socket.pipe(toBrowser);
  fromBrowser.pipe(socket, { end: false });
  // The stand-in gone: Chromium reads the end of its pipe and closes.
  let backstop = null;
  socket.on('close', () => {
    toBrowser.end();
    backstop ??= setTimeout(killGroup, 10000);
  });
  // Its exit and the end of what it wrote, in either order.
  let exit = null, drained = false;
  const ended = () => {
    if (!exit || !drained) return;
    clearTimeout(backstop);
    killGroup(); // any helper process of it that is still there
    // A Chromium that could not close leaves its Linux singleton links in
    // the data folder, which Edge never has and the Windows program cannot
    // remove (a link that points out of the folder).
    for (const name of ['SingletonLock', 'SingletonSocket', 'SingletonCookie']) {
      const link = path.join(dataFolder, name);
      if (dataFolder && fs.lstatSync(link, { throwIfNoEntry: false })?.isSymbolicLink()) fs.rmSync(link);
    }
    const clean = exit.code === 0;
    say(`Chromium ended (${clean ? 'exit 0' : `code ${exit.code}, signal ${exit.signal}`})`);
    if (socket.destroyed) finish(0);
    else if (clean) {
      socket.end(() => finish(0));
      setTimeout(() => finish(0), 2000); // a stand-in that never reads its end
    } else {
      socket.resetAndDestroy();
      finish(0);
    }
  };
  fromBrowser.on('error', () => fromBrowser.destroy());
  fromBrowser.on('close', () => {
    drained = true;
    ended();
  });
  browser.on('exit', (code, signal) => {
    exit = { code, signal };
    ended();
  });
}

const server = net.createServer((socket) => {
  // Only the stand-in: a loopback peer that knows the token, once.
  if (socket.remoteAddress !== '127.0.0.1' || browser) {
    socket.destroy();
    return;
  }
  let bytes = Buffer.alloc(0);
  const late = setTimeout(() => socket.destroy(), 10000);
  const onData = (chunk) => {
    bytes = Buffer.concat([bytes, chunk]);
    let greeting;
    try {
      greeting = readGreeting(bytes);
    } catch (error) {
      say(`refused a peer: ${error.message}`);
      clearTimeout(late);
      socket.destroy();
      return;
    }
    if (!greeting || browser) return;
    clearTimeout(late);
    clearTimeout(nobody);
    socket.off('data', onData);
    server.close();
    run(socket, greeting);
  };
  socket.on('data', onData);
  socket.on('error', () => {});
});
server.listen(0, '127.0.0.1', () => {
  fs.writeFileSync(`${portFile}.part`, `${server.address().port}\n`);
  fs.renameSync(`${portFile}.part`, portFile);
});
