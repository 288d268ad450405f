// GNOME: mutter on Wayland (headless, the game through XWayland, keys from
// mutter's remote desktop) and mutter as an X11 window manager.
import { desktopGameTest, startMutterWayland, startMutterX11 } from './desktop_support.mjs';

desktopGameTest('GNOME on Wayland (mutter, XWayland)', startMutterWayland);
desktopGameTest('GNOME on X11 (mutter --x11)', startMutterX11);
