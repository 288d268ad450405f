// A page that tries to fill the disk and the memory through the shell: 80
// distinct shaders of 0.9 MB each (past the 64 MB a run), 100 requests with
// 1.9 MB addresses and one 60 MB log message, in the real program with the real Chromium. The
// shader folder stays within its bound for a run, the log within its bound
// for an entry, and the shell's memory stays far from what the page sent.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { systemChromiumPath, exitWithin, launch, prepareRun, readLog, startXvfb, waitFor } from './shell_support.mjs';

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
