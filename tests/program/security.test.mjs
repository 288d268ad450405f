// What a start-document folder and a page can reach, tried with the real
// program and the real Chromium under Xvfb: links planted in the folder that
// lead outside it are not served to the page (fetch and <img>), a link that
// stays inside is, and the browser writes nothing outside the data folder
// (no ~/.config, ~/.cache, ~/.local or ~/.pki of the user's own).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import {
  exitWithin, findWindows, launch, prepareRun, readLog, sendCloseCommand, startXvfb, systemChromiumPath, waitFor,
} from './shell_support.mjs';

const SECRET = 'QUILLORA-SECRET-7f3a9c';

// The page fetches every name, then reports what it read by requesting a
// name nothing answers (the log's "not found" line carries it), then closes.
const PAGE = `<!doctype html><title>links</title><script>
const names = ['inside.txt', 'inside_link.txt', 'inside_folder/nested.txt', 'secret_link.txt', 'secret_absolute.txt',
  'outside_folder/secret.txt', 'environ', 'fifo.txt'];
async function read(name) {
  try {
    const response = await fetch(name);
    return response.status + ':' + (await response.text());
  } catch (error) {
    return 'refused';
  }
}
function image(name) {
  return new Promise((resolve) => {
    const element = new Image();
    element.onload = () => resolve('loaded');
    element.onerror = () => resolve('refused');
    element.src = name;
  });
}
(async () => {
  const results = {};
  for (const name of names) results[name] = await read(name);
  results['img:picture.png'] = await image('picture.png');
  results['img:secret_picture.png'] = await image('secret_picture.png');
  try { await fetch('report?' + encodeURIComponent(JSON.stringify(results))); } catch (error) {}
  window.close();
})();
</script>`;

// One transparent pixel.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==', 'base64');

function plantSite(root) {
  const site = path.join(root, 'site');
  const outside = path.join(root, 'outside');
  fs.mkdirSync(path.join(site, 'folder'), { recursive: true });
  fs.mkdirSync(outside, { recursive: true });
  fs.writeFileSync(path.join(site, 'index.html'), PAGE);
  fs.writeFileSync(path.join(site, 'inside.txt'), 'INSIDE');
  fs.writeFileSync(path.join(site, 'folder', 'nested.txt'), 'NESTED');
  fs.writeFileSync(path.join(site, 'picture.png'), PNG);
  fs.writeFileSync(path.join(outside, 'secret.txt'), SECRET);
  fs.writeFileSync(path.join(outside, 'secret.png'), Buffer.concat([PNG, Buffer.from(SECRET)]));
  fs.symlinkSync('inside.txt', path.join(site, 'inside_link.txt'));
  fs.symlinkSync('folder', path.join(site, 'inside_folder'));
  fs.symlinkSync('../outside/secret.txt', path.join(site, 'secret_link.txt'));
  fs.symlinkSync(path.join(outside, 'secret.txt'), path.join(site, 'secret_absolute.txt'));
  fs.symlinkSync('../outside', path.join(site, 'outside_folder'));
  fs.symlinkSync('../outside/secret.png', path.join(site, 'secret_picture.png'));
  fs.symlinkSync('/proc/self/environ', path.join(site, 'environ'));
  execFileSync('mkfifo', [path.join(site, 'fifo.txt')]);
  return path.join(site, 'index.html');
}

test('links out of the start document\'s folder reach nothing; the browser writes only inside the data folder', async () => {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  try {
    const document = plantSite(prepared.root);
    // The wrapper notes the temporary folder the browser is given: /tmp
    // itself is shared with every other process on the machine.
    const browserPath = systemChromiumPath(prepared);
    const wrapper = path.join(browserPath.split(':')[0], 'chromium');
    const givenTmp = path.join(prepared.root, 'browser-tmpdir.txt');
    fs.writeFileSync(wrapper, fs.readFileSync(wrapper, 'utf8').replace('exec ', `printf '%s' "$TMPDIR" > '${givenTmp}'\nexec `));
    const launched = launch(x, prepared, ['--log', document], { browserPath });
    let exit;
    try {
      let timer;
      exit = await Promise.race([launched.exited, new Promise((resolve) => (timer = setTimeout(resolve, 120000, null)))]);
      clearTimeout(timer);
    } finally {
      launched.child.kill('SIGKILL');
    }
    const [file] = prepared.logFiles();
    const entries = file ? readLog(file).entries : [];
    assert.ok(exit, `the page closed the window:\n${entries.join('\n')}`);
    assert.equal(exit.code, 0);

    const report = entries.find((e) => e.startsWith('[RES ERROR] not found on disk or in EXE: https://quillora.invalid/report?'));
    assert.ok(report, entries.join('\n'));
    const results = JSON.parse(decodeURIComponent(report.slice(report.indexOf('report?') + 7)));
    assert.deepEqual(results, {
      'inside.txt': '200:INSIDE',
      'inside_link.txt': '200:INSIDE',
      'inside_folder/nested.txt': '200:NESTED',
      'secret_link.txt': 'refused',
      'secret_absolute.txt': 'refused',
      'outside_folder/secret.txt': 'refused',
      environ: 'refused',
      'fifo.txt': 'refused',
      'img:picture.png': 'loaded',
      'img:secret_picture.png': 'refused',
    });
    assert.ok(!fs.readFileSync(file, 'utf8').includes(SECRET), 'no byte of the secret in the log');

    // Everything the browser wrote went with the data folder.
    assert.equal(fs.existsSync(prepared.dataFolder), false, 'the data folder is removed');
    // The shell's own saved progress is the one thing kept under HOME.
    const inHome = fs.readdirSync(prepared.home, { recursive: true }).filter(
      (name) => !/^\.local(\/share(\/quillora(\/.*)?)?)?$/.test(name));
    assert.deepEqual(inHome, [], 'nothing of the browser in HOME');
    assert.deepEqual(fs.readdirSync(prepared.tmp), [], 'nothing else in the temporary folder');
    const browserTmp = fs.readFileSync(givenTmp, 'utf8');
    assert.ok(browserTmp.startsWith(prepared.dataFolder + path.sep), `the browser's temporary folder ${browserTmp} is inside the data folder`);
  } finally {
    await x.stop();
    prepared.remove();
  }
});

// A start document the content server would not serve is refused at launch,
// with one line on standard error and in the log; the game's own files load.
test('a start document that links out of its folder is refused at launch and the built-in game loads', async () => {
  const x = await startXvfb(1280, 720);
  const prepared = prepareRun();
  try {
    const site = path.join(prepared.root, 'site');
    const outside = path.join(prepared.root, 'outside');
    fs.mkdirSync(site);
    fs.mkdirSync(outside);
    fs.writeFileSync(path.join(outside, 'real.html'), PAGE);
    fs.symlinkSync(path.join(outside, 'real.html'), path.join(site, 'start.html'));
    const launched = launch(x, prepared, ['--log', path.join(site, 'start.html')],
      { browserPath: systemChromiumPath(prepared) });
    try {
      const entries = () => (prepared.logFiles().length ? readLog(prepared.logFiles()[0]).entries : []);
      await waitFor(() => entries().includes('[PAGE] navigation completed'), 90000, `the page (${launched.stderr()})`);
      const lines = launched.stderr().split('\n').filter(Boolean);
      assert.equal(lines.length, 1, launched.stderr());
      assert.match(lines[0], new RegExp(`^quillora: the start document ${path.join(site, 'start.html')} is not used: `
        + 'it cannot be opened inside its folder .*; the game starts from its own files$'));
      assert.equal(entries().filter((e) => e.startsWith('[SESSION ERROR] start document page not used')).length, 1);
      // The built-in game asks for its tracks from the program itself.
      await waitFor(() => entries().some((e) => /^\[RES\] exe {2}https:\/\/quillora\.invalid\/m\d\.ogg/.test(e)), 60000,
        'a track of the built-in game');
      const [game] = await findWindows(x, 'gameClass');
      await sendCloseCommand(x, game);
      assert.equal((await exitWithin(launched, 20000))?.code, 0);
    } finally {
      launched.child.kill('SIGKILL');
    }
  } finally {
    await x.stop();
    prepared.remove();
  }
});
