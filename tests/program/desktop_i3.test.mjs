// i3, a tiling window manager. The game window is not full screen there yet
// (i3 takes the full-screen state from it when another window asks for it),
// so a new window tiles beside it rather than behind it.
import { desktopGameTest, startI3 } from './desktop_support.mjs';

desktopGameTest('i3', startI3);
