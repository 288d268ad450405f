// The four event handlers that the browser set-up registers on the view:
// the window close (always) and, while the log is active, page messages,
// navigation results and process failures as log lines.
#pragma once

#include <string_view>

#include "browser/browser_platform.h"

// The text for a process-failed kind; "process failed" outside 0 to 9.
std::u16string_view processFailedKindText(int kind);

HResult onWindowCloseRequested(NativeWindow gameWindow);
HResult onWebMessageReceived(WebMessageReceivedArgs& arguments);
HResult onNavigationCompleted(NavigationCompletedArgs& arguments);
HResult onProcessFailed(ProcessFailedArgs& arguments);
