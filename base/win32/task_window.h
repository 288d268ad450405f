// The hidden window through which the Windows main loop (main_loop_win32.cpp)
// runs posted tasks and timers; made on the main thread before the shell's
// first window, so that the loop is bound to that thread.
#pragma once

void createTaskWindow();
void destroyTaskWindow();
