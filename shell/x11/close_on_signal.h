// SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C in a terminal) act as
// the system's close command on the game window, so that the run still ends
// through the normal shutdown and removes the browser's data folder.
#pragma once

void closeGameWindowOnTerminationSignals();
