// The game as a player leaves it and comes back, with the real Chromium
// under Xvfb and openbox: minimised, the page is hidden all the while and
// the game waits in its pause menu on return; another window that takes the
// keyboard pauses it too; a link dragged in from another program shows
// nothing of the browser's and drops nothing; and at the exit no process of
// the browser's is left, not even one waiting to be reaped. The start document is the game itself with a
// small reporter that writes what the page sees into the session log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import path from 'node:path';
import {
  buildDir, exitWithin, findWindows, processGroupMembers, launch, prepareRun, readLog, screenshot, sendCloseCommand, sleep, sourceDir,
  startOpenbox, startXvfb, systemChromiumPath, waitFor, xtool,
} from './shell_support.mjs';

const run = promisify(execFile);
const dragTool = path.join(buildDir, 'tests', 'xdnd_drag', 'xdnd_drag');

// Drags a link from a window of another program along a path and holds it
// at the end (a real XDND drag); `whileHeld` runs during the hold (or at
// once when nothing there takes drops). Resolves with what the tool said.
async function dragHeldAt(x, [fromX, fromY], [toX, toY], whileHeld) {
  const drag = spawn(dragTool, [fromX, fromY, toX, toY, 3000, 'drop', 'https://elsewhere.invalid/page.html'].map(String),
    { env: { ...process.env, DISPLAY: x.display }, stdio: ['ignore', 'pipe', 'inherit'] });
  let said = '';
  drag.stdout.on('data', (chunk) => (said += chunk));
  const ended = new Promise((resolve) => drag.on('exit', resolve));
  await waitFor(() => said.includes('holding') || said.includes('target none'), 20000, 'the drag to reach its end');
  if (said.includes('holding')) await sleep(1500);
  await whileHeld();
  await ended;
  return said;
}

const REPORTER = `<script>
(() => {
  let last = '';
  const report = () => {
    const game = window.quillora && window.quillora.snapshot();
    const now = (game ? game.screen : 'loading') + ' ' + document.visibilityState;
    if (now !== last) window.chrome.webview.postMessage('L\\n[GAME] ' + now);
    last = now;
  };
  document.addEventListener('visibilitychange', report);
  setInterval(report, 100);
  addEventListener('drop', () => window.chrome.webview.postMessage('L\\n[GAME] drop seen'), true);
  addEventListener('dragover', (event) => event.preventDefault(), true);
})();
</script>`;

const gameLines = (prepared) => {
  const [file] = prepared.logFiles();
  return file ? readLog(file).entries.filter((e) => e.startsWith('[GAME] ')) : [];
};
const lastGameLine = (prepared) => gameLines(prepared).at(-1) ?? '';
const waitForGame = (prepared, line, what = line) =>
  waitFor(() => lastGameLine(prepared) === `[GAME] ${line}`, 20000, what);

function browserProcess(prepared, program) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === program && fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes(prepared.dataFolder)) {
        return Number(entry);
      }
    } catch {
      // gone meanwhile
    }
  }
  return 0;
}

test('left and resumed: minimised, another window in front, and nothing left at the exit', async () => {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  const page = path.join(prepared.root, 'page');
  fs.mkdirSync(page);
  const game = fs.readFileSync(path.join(sourceDir, 'assets', 'game.html'), 'utf8');
  fs.writeFileSync(path.join(page, 'start.html'), game.replace('</body>', `${REPORTER}</body>`));
  const wm = await startOpenbox(x, prepared.home);
  const launched = launch(x, prepared, ['--log', path.join(page, 'start.html')],
    { browserPath: systemChromiumPath(prepared) });
  let other = null;
  try {
    await waitForGame(prepared, 'title visible', 'the title screen');
    const [window] = await findWindows(x, 'gameClass');
    // Keys reach the page: Enter plays.
    await xtool(x, 'xdotool', ['key', 'Return']);
    await waitForGame(prepared, 'play visible', 'the level');

    // Minimised through the window manager: hidden at once and all along.
    await xtool(x, 'xdotool', ['windowminimize', String(window)]);
    await waitForGame(prepared, 'paused hidden', 'the hidden page, paused');
    const whileAway = gameLines(prepared).length;
    await sleep(5000);
    assert.deepEqual(gameLines(prepared).slice(whileAway), [], 'nothing changed while minimised');
    await xtool(x, 'xdotool', ['windowactivate', String(window)]);
    await waitForGame(prepared, 'paused visible', 'the page shown again, still paused');
    await sleep(1000);
    assert.equal(lastGameLine(prepared), '[GAME] paused visible', 'the game waits for the player');
    await xtool(x, 'xdotool', ['key', 'Escape']);
    await waitForGame(prepared, 'play visible', 'resumed');

    // Another window takes the keyboard (it stays behind the top-most game).
    other = spawn('xmessage', ['-name', 'elsewhere', 'elsewhere'], { env: { ...process.env, DISPLAY: x.display }, stdio: 'ignore' });
    const [elsewhere] = await waitFor(() => findWindows(x, 'elsewhere').then((ids) => ids.length && ids), 10000, 'the other window');
    await xtool(x, 'xdotool', ['windowactivate', '--sync', String(elsewhere)]);
    await waitForGame(prepared, 'paused visible', 'paused when the keyboard went elsewhere');
    other.kill();
    other = null;
    await xtool(x, 'xdotool', ['windowactivate', String(window)]);
    await sleep(1000);
    assert.equal(lastGameLine(prepared), '[GAME] paused visible', 'still paused with the keyboard back');

    // A link dragged from another program to the right edge, held there.
    const shot = path.join(buildDir, 'leave-and-return-drag.png');
    const said = await dragHeldAt(x, [640, 360], [1265, 360], async () => screenshot(x, shot));
    const edge = Number((await run('convert', [shot, '-crop', '90x600+1185+60', '+repage', '-colorspace', 'Gray',
      '-format', '%[fx:mean]', 'info:'])).stdout);
    assert.ok(edge < 0.6, `no browser panel at the right edge (mean ${edge}, ${said.trim()}, see ${shot})`);
    assert.ok(!gameLines(prepared).includes('[GAME] drop seen'), 'nothing dropped');
    assert.equal(lastGameLine(prepared), '[GAME] paused visible', 'the game is still there');

    const browser = browserProcess(prepared, launched.child.pid);
    assert.ok(browser > 0, 'the browser runs');
    await sendCloseCommand(x, window);
    const exit = await exitWithin(launched, 15000);
    assert.ok(exit, 'the program ended');
    assert.equal(exit.code, 0);
    assert.deepEqual(processGroupMembers(browser), [], 'no browser process left, none waiting to be reaped');
  } finally {
    other?.kill();
    launched.child.kill('SIGKILL');
    await wm.stop();
    await x.stop();
    prepared.remove();
  }
});
