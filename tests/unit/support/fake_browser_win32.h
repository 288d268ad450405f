// What the Windows browser layer's tests share: where the fake browser and
// the packaged files are, and a message pump that runs until something
// happened.
#pragma once

#include <functional>
#include <string>

// The fake browser's full path (from QUILLORA_FAKE_BROWSER); empty when unset.
std::u16string fakeBrowserPath();
// The source tree's assets folder (from QUILLORA_SOURCE_DIR); empty when unset.
std::u16string assetsFolder();
// Dispatches the thread's messages (and so the main loop's tasks) until done()
// holds or timeoutMs passed; returns done().
bool pumpUntil(const std::function<bool()>& done, unsigned timeoutMs = 15000);
