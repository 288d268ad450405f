#!/usr/bin/python3
# A remote keyboard for mutter: one remote-desktop session over mutter's own
# D-Bus interface, whose keys arrive as a real keyboard's do (through the
# compositor's input path, then to the focused Wayland or X client). Reads
# lines "<keysym in hex> <1 pressed | 0 released>" from standard input and
# answers each with "ok"; "ready" once the session has started. The session
# lives as long as this process (mutter ends it when its client goes).
import sys

import dbus

bus = dbus.SessionBus()
service = 'org.gnome.Mutter.RemoteDesktop'
desktop = dbus.Interface(bus.get_object(service, '/org/gnome/Mutter/RemoteDesktop'), service)
session = dbus.Interface(bus.get_object(service, desktop.CreateSession()), service + '.Session')
session.Start()
print('ready', flush=True)
for line in sys.stdin:
    keysym, pressed = line.split()
    session.NotifyKeyboardKeysym(dbus.UInt32(int(keysym, 16)), dbus.Boolean(pressed == '1'))
    print('ok', flush=True)
session.Stop()
