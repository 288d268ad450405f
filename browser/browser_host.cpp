#include "browser/browser_host.h"

#include "browser/browser_state.h"
#include "diagnostics/session_log.h"
#include "shell/launch_settings.h"

EnvironmentOptions browserEnvironmentOptions() {
    EnvironmentOptions options;
    options.additionalBrowserArguments =
        u"--autoplay-policy=no-user-gesture-required --disable-web-security --disable-fullscreen-exit-ui "
        u"--test-type --kiosk --disable-infobars --disable-pointer-lock-prompt "
        u"--disable-blink-features=FontSrcLocalMatching --disable-features=DirectWriteFontCache";
    return options;
}

HResult requestBrowserEnvironment(NativeWindow gameWindow) {
    return createEnvironmentWithOptions(u"", launchSettings().dataFolder, browserEnvironmentOptions(),
                                        [gameWindow](HResult result, EnvironmentRef environment) {
                                            return onEnvironmentCreated(gameWindow, result, std::move(environment));
                                        });
}

HResult onEnvironmentCreated(NativeWindow, HResult result, EnvironmentRef environment) {
    if (!environment) {
        logFormat(u"[WEBVIEW2 ERROR] environment creation failed, HRESULT 0x%08X", result);
        return kOk;
    }
    return kOk;
}

HResult onControllerCreated(NativeWindow, EnvironmentRef, HResult result, ControllerRef controller) {
    if (!controller) {
        logFormat(u"[WEBVIEW2 ERROR] controller creation failed, HRESULT 0x%08X", result);
        return kFail;
    }
    return kOk;
}

HResult onHookScriptAdded(HResult result) {
    if (failed(result)) logFormat(u"[WEBVIEW2 ERROR] hook script injection failed, HRESULT 0x%08X", result);
    else logLine(u"[WEBVIEW2] hook script injected (WebGL/WebGPU/shaders/errors)");
    markBrowserReady();
    return kOk;
}
