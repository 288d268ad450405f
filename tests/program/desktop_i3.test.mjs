// i3, a tiling window manager.
import { desktopGameTest, startI3 } from './desktop_support.mjs';

desktopGameTest('i3', startI3);
