// The page hook script (page/hook/, joined by the build), carried inside the
// program as UTF-8.
#pragma once

#include <string_view>

std::string_view hookScriptUtf8();
