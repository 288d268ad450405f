// The browser's own console output (Chromium prints dbus, ALSA and GPU
// complaints) stays off the player's terminal; a developer build passes it
// through to the terminal as before.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  developerProgramPath, exitWithin, findWindows, prepareRun, programPath, readLog, sendCloseCommand, startXvfb, waitFor,
} from './shell_support.mjs';

// A browser that talks on both of its standard streams and then gives up.
function chattyBrowser(prepared) {
  const folder = path.join(prepared.root, 'browser-bin');
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'chromium'), '#!/bin/sh\n'
    + 'echo "chatter on stdout"\necho "chatter on stderr" >&2\nexit 3\n');
  fs.chmodSync(path.join(folder, 'chromium'), 0o755);
  return `${folder}:/usr/bin:/bin`;
}

for (const { build, program, shown } of [
  { build: 'a normal build', program: programPath, shown: false },
  { build: 'a developer build', program: developerProgramPath, shown: true },
]) {
  test(`in ${build} the browser's console output ${shown ? 'reaches' : 'does not reach'} the terminal`, async () => {
    const x = await startXvfb(1280, 720);
    const prepared = prepareRun(program);
    try {
      const child = spawn(prepared.exe, ['--log'], {
        env: { DISPLAY: x.display, HOME: prepared.home, TMPDIR: prepared.tmp, PATH: chattyBrowser(prepared) },
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      let stdout = '', stderr = '';
      child.stdout.on('data', (chunk) => (stdout += chunk));
      child.stderr.on('data', (chunk) => (stderr += chunk));
      const exited = new Promise((resolve) => child.on('close', (code) => resolve({ code })));
      try {
        const entries = () => (prepared.logFiles()[0] ? readLog(prepared.logFiles()[0]).entries : []);
        await waitFor(() => entries().some((entry) => entry.startsWith('[WEBVIEW2 ERROR]')), 30000, 'the browser failure');
        const [game] = await findWindows(x, 'gameClass');
        await sendCloseCommand(x, game);
        assert.equal((await exitWithin({ exited }, 15000))?.code, 0);
      } finally {
        child.kill('SIGKILL');
      }
      assert.equal(stdout.includes('chatter on stdout'), shown, `stdout: ${stdout}`);
      assert.equal(stderr.includes('chatter on stderr'), shown, `stderr: ${stderr}`);
    } finally {
      await x.stop();
      prepared.remove();
    }
  });
}
