// openbox, the window manager of the other program tests, through the same
// checks as the desktops players use.
import { desktopGameTest, startOpenboxDesktop } from './desktop_support.mjs';

desktopGameTest('openbox', startOpenboxDesktop);
