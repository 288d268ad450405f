// Figures of the running program under its own Xvfb (printed, never gating):
//  - resident memory of the shell at 0.5 s and at 5.9 s of the splash;
//  - the time from the close command to the process's exit, with the report
//    worker done (its entry is in the log), the 500 ms pause included.
// Usage: node bench/shell_figures.mjs [path/to/quillora] [--with-browser]
// Without --with-browser no browser is on PATH (the runtime-missing path),
// so the figures are the shell's own.
import fs from 'node:fs';
import {
  exitWithin, findWindows, launch, prepareRun, programPath, readLog, sendCloseCommand, sleep, startXvfb, waitFor,
} from '../tests/program/shell_support.mjs';

const args = process.argv.slice(2);
const withBrowser = args.includes('--with-browser');
const program = args.find((arg) => !arg.startsWith('--')) ?? programPath;
const runs = 5;

const residentKiB = (pid) => Number(fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const x = await startXvfb(1920, 1080);
const growth = [];
const closeToExit = [];
try {
  for (let run = 0; run < runs; ++run) {
    const prepared = prepareRun(program);
    const launched = launch(x, prepared, ['--log'], withBrowser ? { browserPath: process.env.PATH } : {});
    await waitFor(async () => (await findWindows(x, 'SplashClass')).length > 0, 10000, 'the splash');
    const start = Date.now();
    await sleep(500 - (Date.now() - start));
    const early = residentKiB(launched.child.pid);
    await sleep(5900 - (Date.now() - start));
    const late = residentKiB(launched.child.pid);
    growth.push(late - early);
    console.log(`run ${run + 1}: resident ${early} KiB at 0.5 s, ${late} KiB at 5.9 s: ${late - early >= 0 ? '+' : ''}${late - early} KiB`);

    await waitFor(() => prepared.logFiles().some((file) =>
      readLog(file).entries.some((entry) => entry.includes('SYSTEM CONFIGURATION'))), 20000, 'the report entry');
    await sleep(Math.max(0, 7000 - (Date.now() - start)));
    const [game] = await findWindows(x, 'gameClass');
    const sent = Date.now();
    await sendCloseCommand(x, game);
    const exit = await exitWithin(launched, 15000);
    if (!exit) throw new Error('the program did not end');
    closeToExit.push(exit.at - sent);
    console.log(`run ${run + 1}: close command to exit ${exit.at - sent} ms (exit code ${exit.code})`);
    prepared.remove();
  }
} finally {
  await x.stop();
}
console.log(`\n${withBrowser ? 'with Chromium on PATH' : 'without a browser (runtime missing)'}, ${runs} runs:`);
console.log(`  resident memory growth 0.5 s -> 5.9 s of the splash: median ${median(growth)} KiB, worst ${Math.max(...growth)} KiB (target: within 1024 KiB)`);
console.log(`  close command to process exit: median ${median(closeToExit)} ms, worst ${Math.max(...closeToExit)} ms (target: at most 600 ms)`);
