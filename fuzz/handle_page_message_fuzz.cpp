// handlePageMessage on any text with the session log open: it never crashes,
// and a page can never steer a file outside the shader folder. The temporary
// folder is the bottom of a chain of 24 nested folders, deeper than any name
// of two 32-character fields could climb with "../". After every input each
// folder of the chain holds only the next one, the bottom only the log
// folder, the log folder only the log file and the shader folder, and every
// shader file is named hash.stage with 1 to 32 ASCII letters or digits each.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "diagnostics/session_log.h"
#include "fuzz/fuzz_text.h"
#include "page/page_messages.h"
#include "shell/command_line.h"
#include "base/os.h"

namespace fs = std::filesystem;

namespace {

constexpr int kChainDepth = 24;
fs::path sandbox;    // top of the chain
fs::path temporary;  // its bottom
fs::path logFolder;
fs::path logFile;
unsigned long inputs = 0;

bool changedSinceLastLook(const fs::path& folder) {
    static std::map<std::string, std::pair<long, long>> seen;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return true;
    const std::pair<long, long> now {info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    auto [at, inserted] = seen.emplace(folder.string(), now);
    if (inserted) return true;
    if (at->second == now) return false;
    at->second = now;
    return true;
}

[[noreturn]] void escaped(const fs::path& path) {
    std::fprintf(stderr, "unexpected file outside the shader folder: %s\n", path.c_str());
    std::abort();
}

void checkShaderNames() {
    static const std::regex name("[A-Za-z0-9]{1,32}\\.[A-Za-z0-9]{1,32}");
    for (const auto& entry : fs::directory_iterator(logFolder / "shaders")) {
        if (!entry.is_regular_file() || !std::regex_match(entry.path().filename().string(), name))
            escaped(entry.path());
        fs::remove(entry.path());  // keep the folder small; names are already counted
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/quillora-page-fuzz-XXXXXX";
    if (const char* base = std::getenv("QUILLORA_FUZZ_SANDBOX")) {
        sandbox = base;
        fs::create_directories(sandbox);
    } else if (const char* made = ::mkdtemp(pattern)) {
        sandbox = made;
    } else {
        std::abort();
    }
    temporary = sandbox;
    for (int level = 0; level < kChainDepth; ++level) temporary /= "d";
    fs::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    // The executable's "logs" as a regular file sends the log to the sandbox.
    const fs::path blocker = fs::path(executablePath()).parent_path() / "logs";
    std::error_code error;
    if (!fs::is_regular_file(blocker, error)) {
        fs::remove_all(blocker, error);
        std::ofstream(blocker) << "keeps fuzzer logs in the temporary folder";
    }
    launchSettings().loggingEnabled = true;
    openLog();
    logFile = fs::path(logFilePath());
    logFolder = logFile.parent_path();
    if (!logActive() || logFolder.parent_path() != temporary) {
        std::fprintf(stderr, "the session log did not open in %s\n", sandbox.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    handlePageMessage(fuzzText(data, size));

    // These folders never change legitimately: their modification time moves
    // only when something appears, so only a folder that changed is listed.
    fs::path level = sandbox;
    for (int depth = 0; depth <= kChainDepth; ++depth, level /= "d") {
        if (!changedSinceLastLook(level)) continue;
        for (const auto& entry : fs::directory_iterator(level))
            if (entry.path() != (depth < kChainDepth ? level / "d" : logFolder)) escaped(entry.path());
    }
    if (changedSinceLastLook(logFolder))
        for (const auto& entry : fs::directory_iterator(logFolder))
            if (entry.path() != logFile && entry.path() != logFolder / "shaders") escaped(entry.path());
    // Files land here legitimately, faster than a folder time can show; it
    // is kept empty, so listing it every time is cheap.
    checkShaderNames();
    // The log only grows; cut it now and then (the writer's offset leaves a
    // sparse hole, which takes no space).
    if (++inputs % 4096 == 0) fs::resize_file(logFile, 0);
    return 0;
}
