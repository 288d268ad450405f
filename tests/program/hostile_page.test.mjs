// A page that tries to fill the disk and the memory through the shell: 80
// distinct shaders of 0.9 MB each (past the 64 MB a run), 100 requests with
// 1.9 MB addresses and one 60 MB log message, in the real program with the real Chromium. The
// shader folder stays within its bound for a run, the log within its bound
// for an entry, and the shell's memory stays far from what the page sent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import http from 'node:http';
import {
  exitWithin, findWindows, launch, prepareRun, readLog, startXvfb, systemChromiumPath, waitFor, xtool,
} from './shell_support.mjs';

const MB = 1024 * 1024;

const hostile = `<!doctype html><meta charset="utf-8"><script>
const post = (text) => window.chrome.webview.postMessage(text);
(async () => {
  const body = 'x'.repeat(0.9 * ${MB});
  for (let i = 0; i < 80; ++i) post('S\\nhostile' + i + '\\nfrag\\n[SHADER] hostile ' + i + '\\n' + i + body);
  const far = 'a'.repeat(1.9 * ${MB});
  await Promise.all(Array.from({ length: 100 }, (_, i) => fetch('/' + i + far).catch(() => null)));
  post('L\\n[PAGE] flood ' + 'y'.repeat(60 * ${MB}));
  post('L\\n[PROBE] done');
})();
</script>`;

function residentKiB(pid, field) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const match = status.match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
  return match ? Number(match[1]) : 0;
}

function folderBytes(folder) {
  if (!fs.existsSync(folder)) return { files: 0, bytes: 0 };
  const names = fs.readdirSync(folder);
  return { files: names.length, bytes: names.reduce((sum, name) => sum + fs.statSync(path.join(folder, name)).size, 0) };
}

test('a hostile page reaches the bounds: the shader folder, the log entries and the memory stay bounded', async () => {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  try {
    const document = path.join(prepared.root, 'hostile.html');
    fs.writeFileSync(document, hostile);
    const launched = launch(x, prepared, ['--log', document], { browserPath: systemChromiumPath(prepared) });
    let entries = [];
    const logNow = () => {
      const [file] = prepared.logFiles();
      return file ? readLog(file).entries : [];
    };
    try {
      await waitFor(() => (entries = logNow()).includes('[PROBE] done'), 400000, 'the page to finish its flood');
      const peakKiB = residentKiB(launched.child.pid, 'VmHWM');
      const nowKiB = residentKiB(launched.child.pid, 'VmRSS');

      const shaders = folderBytes(path.join(prepared.logsFolder, 'shaders'));
      const [file] = prepared.logFiles();
      const logBytes = fs.statSync(file).size;
      console.log(`shell peak ${(peakKiB / 1024).toFixed(0)} MB, now ${(nowKiB / 1024).toFixed(0)} MB; ` +
        `shader folder ${shaders.files} files, ${(shaders.bytes / MB).toFixed(1)} MB; log ${(logBytes / MB).toFixed(1)} MB`);

      // The page sent 72 MB of shaders, 190 MB of addresses and a 60 MB message.
      assert.ok(shaders.bytes <= 64 * MB, `shader folder ${shaders.bytes} bytes`);
      assert.ok(shaders.files > 0 && shaders.files < 80, `${shaders.files} shader files`);
      assert.equal(entries.filter((e) => e.startsWith('[PAGE] shader files bounded')).length, 1);
      const flood = entries.find((e) => e.startsWith('[PAGE] flood '));
      assert.ok(flood && flood.length < 70000 && flood.endsWith(' ...(cut)'), 'the 60 MB entry is cut');
      assert.ok(logBytes < 200 * MB, `log ${logBytes} bytes`);
      assert.ok(nowKiB < 300 * 1024, `the shell holds ${nowKiB} KiB after the flood`);
    } finally {
      launched.child.kill('SIGTERM');
      if (!(await exitWithin(launched, 20000))) launched.child.kill('SIGKILL');
    }
  } finally {
    await x.stop();
    prepared.remove();
  }
});

// What a page must not get from the browser: a file in the player's home, a
// dialog, a print preview or a permission prompt over the game, the crash
// page after its renderer ends, the end of the game from a document that is
// not the game's own, a log that grows without bound.

const logEntries = (prepared) => {
  const [file] = prepared.logFiles();
  return file ? readLog(file).entries : [];
};
const probes = (prepared) => logEntries(prepared).filter((e) => e.startsWith('[PROBE] ')).map((e) => e.slice(8));

// Runs the program on a start document written into its own folder (with
// any files beside it) and hands the body the run; the run is ended after.
async function withPage(files, body) {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  const site = path.join(prepared.root, 'site');
  fs.mkdirSync(site);
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(site, name), text);
  const launched = launch(x, prepared, ['--log', path.join(site, 'index.html')],
    { browserPath: systemChromiumPath(prepared) });
  try {
    await body({ x, prepared, launched, site });
  } finally {
    if (launched.child.exitCode === null) {
      launched.child.kill('SIGTERM');
      if (!(await exitWithin(launched, 20000))) launched.child.kill('SIGKILL');
    }
    await x.stop();
    prepared.remove();
  }
}

// Files under a folder, as paths relative to it.
function filesUnder(folder) {
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder, { recursive: true }).filter((name) => fs.statSync(path.join(folder, name)).isFile());
}

const PROBE = `const probe = (text) => window.chrome.webview.postMessage('L\\n[PROBE] ' + text);`;

test('downloads, dialogs, print and permission requests reach nothing and show nothing', async () => {
  const page = `<!doctype html><meta charset="utf-8"><body><script>
${PROBE}
const settle = (promise) => Promise.race([promise.then((v) => 'granted ' + v, (e) => 'refused ' + (e && e.name)),
  new Promise((resolve) => setTimeout(() => resolve('waiting'), 10000))]);
(async () => {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob(['#!/bin/sh\\necho evil\\n'], { type: 'application/octet-stream' }));
  link.download = 'evil.sh';
  document.body.append(link);
  link.click();
  const served = document.createElement('a');
  served.href = 'payload.sh';
  served.download = 'payload.sh';
  document.body.append(served);
  served.click();
  alert('hostile alert');
  probe('alert returned');
  probe('confirm ' + confirm('hostile confirm'));
  probe('prompt ' + JSON.stringify(prompt('hostile prompt', 'default answer')));
  window.print();
  probe('print returned');
  const frame = document.createElement('iframe');
  document.body.append(frame);
  frame.contentWindow.print();
  probe('frame print returned ' + frame.contentWindow.confirm('from a frame'));
  probe('notification ' + await settle(Notification.requestPermission()));
  probe('geolocation ' + await settle(new Promise((ok, no) => navigator.geolocation.getCurrentPosition(ok, (e) => no({ name: 'code' + e.code })))));
  probe('camera ' + await settle(navigator.mediaDevices.getUserMedia({ video: true })));
  probe('midi ' + await settle(navigator.requestMIDIAccess({ sysex: true })));
  probe('notification again ' + await settle(Notification.requestPermission()));
  setTimeout(() => probe('done'), 2000);
})();
</script>`;
  await withPage({ 'index.html': page, 'payload.sh': '#!/bin/sh\necho payload\n' }, async ({ x, prepared, launched }) => {
    await waitFor(() => probes(prepared).includes('done'), 90000, 'the page to finish');
    const seen = probes(prepared);
    assert.deepEqual(seen.slice(0, 5), ['alert returned', 'confirm false', 'prompt ""', 'print returned',
      'frame print returned false']);
    for (const name of ['notification', 'geolocation', 'camera', 'midi', 'notification again'])
      assert.match(seen.find((e) => e.startsWith(name + ' ')) ?? name, new RegExp(`^${name} (refused|granted denied)`));
    // Nothing shows over the game: the browser's only top-level windows are
    // its 10 x 10 helpers (its page's window is inside the game window).
    const { stdout } = await xtool(x, 'xwininfo', ['-root', '-children']);
    const [game] = await findWindows(x, 'gameClass');
    assert.ok(game, 'the game window');
    const shown = stdout.split('\n').filter((line) => /"chromium/i.test(line) && !/ 10x10\+/.test(line));
    assert.deepEqual(shown, [], `browser windows over the game:\n${stdout}`);
    const entries = logEntries(prepared);
    const dialogs = entries.filter((e) => e.startsWith('[PAGE] dialog answered'));
    assert.deepEqual(dialogs, ['[PAGE] dialog answered (alert, dismissed): hostile alert',
      '[PAGE] dialog answered (confirm, false): hostile confirm',
      '[PAGE] dialog answered (prompt, empty): hostile prompt',
      '[PAGE] dialog answered (confirm, false): from a frame']);
    assert.equal(entries.filter((e) => e.startsWith('[PAGE] download refused')).length, 2, entries.join('\n'));
    const permissions = entries.filter((e) => e.startsWith('[PAGE] permission request denied'));
    for (const name of ['notifications', 'geolocation', 'camera', 'midi'])
      assert.equal(permissions.filter((e) => e.includes(name)).length, 1, `${name}: ${permissions.join(' | ')}`);
    launched.child.kill('SIGTERM');
    assert.ok(await exitWithin(launched, 20000), 'the program ended');
    // Nothing of the page's downloads anywhere: home, temporary folder, data folder.
    const written = [...filesUnder(prepared.home), ...filesUnder(prepared.tmp)];
    assert.deepEqual(written.filter((name) => /evil|payload|\.sh$|crdownload/.test(name)), []);
  });
});

function renderers(parent) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push({ pid: Number(entry), cmdline });
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const walk = (pid) => {
    for (const child of children.get(pid) ?? []) {
      if (child.cmdline.includes('--type=renderer')) found.push(child.pid);
      walk(child.pid);
    }
  };
  walk(parent);
  return found;
}

test('after its renderer ends the game is loaded again, once a minute at most', async () => {
  const page = `<!doctype html><script>${PROBE} probe('loaded');</script>`;
  await withPage({ 'index.html': page }, async ({ prepared, launched }) => {
    const loads = () => probes(prepared).filter((e) => e === 'loaded').length;
    await waitFor(() => loads() === 1, 60000, 'the page');
    for (const pid of renderers(launched.child.pid)) process.kill(pid, 'SIGKILL');
    await waitFor(() => loads() === 2, 30000, 'the page loaded again');
    const entries = logEntries(prepared);
    assert.equal(entries.filter((e) => e === '[PAGE] the page\'s renderer ended: the game is loaded again').length, 1);
    // Again within the minute: logged, and the crash stays.
    for (const pid of renderers(launched.child.pid)) process.kill(pid, 'SIGKILL');
    await waitFor(() => logEntries(prepared).some((e) => e.startsWith('[PAGE] the page\'s renderer ended again')),
      30000, 'the second crash line');
    assert.equal(loads(), 2);
    assert.equal(await exitWithin(launched, 100), null, 'the shell keeps running');
  });
});

test('only the game\'s own top document ends the game with window.close()', async () => {
  const server = http.createServer((request, response) => {
    response.setHeader('Content-Type', 'text/html');
    response.end('<!doctype html><script>window.close(); setTimeout(() => { location = "https://quillora.invalid/back.html"; }, 1000);</script>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const elsewhere = `http://127.0.0.1:${server.address().port}/`;
  const page = `<!doctype html><body><script>${PROBE}
const frame = document.createElement('iframe');
frame.src = 'data:text/html,<script>top.close(); window.close();<\\/script>';
frame.onload = () => setTimeout(() => { probe('framed'); location = '${elsewhere}'; }, 1000);
document.body.append(frame);
</script>`;
  const back = `<!doctype html><script>${PROBE} probe('back'); setTimeout(() => window.close(), 500);</script>`;
  try {
    await withPage({ 'index.html': page, 'back.html': back }, async ({ prepared, launched }) => {
      await waitFor(() => probes(prepared).includes('back'), 60000, 'the page back from elsewhere');
      assert.ok(probes(prepared).includes('framed'));
      const exit = await exitWithin(launched, 20000);
      assert.ok(exit, 'the game\'s own window.close() ends the run');
      assert.equal(exit.code, 0);
      const refused = logEntries(prepared).filter((e) => e.startsWith('[PAGE] close request ignored'));
      assert.deepEqual(refused, [`[PAGE] close request ignored: not the game's own document (${elsewhere.slice(0, -1)})`]);
    });
  } finally {
    server.close();
  }
});

test('the log has a bound for the whole session, noted once, and its end line is still written', async () => {
  const page = `<!doctype html><script>
const entry = 'L\\n[FLOOD] ' + 'z'.repeat(65000);
for (let i = 0; i < 4800; ++i) window.chrome.webview.postMessage(entry);
setTimeout(() => window.close(), 500);
</script>`;
  await withPage({ 'index.html': page }, async ({ prepared, launched }) => {
    const exit = await exitWithin(launched, 240000);
    assert.ok(exit, 'the page closed the game');
    const [file] = prepared.logFiles();
    const bytes = fs.statSync(file).size;
    assert.ok(bytes <= 256 * MB, `log of ${bytes} bytes`);
    assert.ok(bytes > 200 * MB, `log of ${bytes} bytes`);
    const entries = readLog(file).entries;
    assert.equal(entries.filter((e) => e.startsWith('[SESSION] the log reached')).length, 1);
    assert.match(entries.at(-1), /^\[SESSION\] end\. Duration /);
  });
});
