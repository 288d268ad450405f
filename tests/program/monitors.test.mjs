// Two monitors the desktop defines over one wide output (as docks and some
// drivers present them, `xrandr --setmonitor`): the game window and the
// splash cover the primary one exactly, and the system report names it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  exitWithin, findWindows, launch, prepareRun, readLog, sendCloseCommand, startXvfb, waitFor, windowGeometry,
  windowsOf, xtool,
} from './shell_support.mjs';

const cases = [
  { what: 'primary on the right', monitors: [['L', '+0+0', 'none'], ['*R', '+1920+0', 'screen']],
    primary: { name: 'R', left: 1920 } },
  { what: 'primary on the left', monitors: [['*L', '+0+0', 'screen'], ['R', '+1920+0', 'none']],
    primary: { name: 'L', left: 0 } },
];

for (const { what, monitors, primary } of cases) {
  test(`two desktop monitors, ${what}: the game covers the primary one and the report names it`, async () => {
    const x = await startXvfb(3840, 1080);
    const prepared = prepareRun();
    try {
      for (const [name, at, output] of monitors)
        await xtool(x, 'xrandr', ['--setmonitor', name, `1920/508x1080/286${at}`, output]);

      const launched = launch(x, prepared, ['--log']);
      const [splash] = await windowsOf(x, 'SplashClass', launched);
      const [game] = await findWindows(x, 'gameClass');
      const expected = { left: primary.left, top: 0, width: 1920, height: 1080, viewable: true };
      assert.deepEqual(await windowGeometry(x, game), expected, 'the game window');
      assert.deepEqual(await windowGeometry(x, splash), expected, 'the splash');

      const report = await waitFor(() => {
        const [log] = prepared.logFiles();
        return log && readLog(log).entries.find((entry) => entry.includes('SYSTEM CONFIGURATION'));
      }, 20000, 'the system report');
      const lines = report.split('\n').filter((line) => line.startsWith('  Monitor '));
      assert.deepEqual(lines.filter((line) => line.includes('(primary)')).map((line) => line.split(' @ ')[0]),
        [`  Monitor ${primary.name} (primary): 1920x1080`], report);

      await sendCloseCommand(x, game);
      assert.equal((await exitWithin(launched, 10000))?.code, 0);
    } finally {
      await x.stop();
      prepared.remove();
    }
  });
}
