// Bringing the browser up in the game window: the environment request with
// the shell's options, then the chain of completions (environment created,
// controller created, hook script added) that ends in markBrowserReady().
#pragma once

#include "browser/browser_platform.h"

// The options the shell asks for.
EnvironmentOptions browserEnvironmentOptions();

// Requests the environment with dataFolder as the user-data folder and a
// completion that holds gameWindow. The result is the request's own: a
// failure means no completion will come.
HResult requestBrowserEnvironment(NativeWindow gameWindow);

HResult onEnvironmentCreated(NativeWindow gameWindow, HResult result, EnvironmentRef environment);
HResult onControllerCreated(NativeWindow gameWindow, EnvironmentRef environment, HResult result,
                            ControllerRef controller);
HResult onHookScriptAdded(HResult result);
