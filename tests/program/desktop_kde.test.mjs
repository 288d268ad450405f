// KDE Plasma on Wayland: kwin on a virtual output, the game through XWayland.
import { desktopGameTest, startKwinWayland } from './desktop_support.mjs';

desktopGameTest('KDE Plasma on Wayland (kwin_wayland, XWayland)', startKwinWayland);
