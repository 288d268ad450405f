// Xfce's window manager, xfwm4.
import { desktopGameTest, startXfwm4 } from './desktop_support.mjs';

desktopGameTest('Xfce (xfwm4)', startXfwm4);
