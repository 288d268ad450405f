// The program with the real Chromium under its own Xvfb, side by side with a
// bare Chromium on the same pipe, same switches: program start to browser
// ready against the bare browser's first answer (target ratio at most 1.25),
// the shell's resident memory while the game plays (target at most 20 MB,
// the browser's processes apart), and the game's Quit (its window.close())
// to process exit with no browser process left (target at most 0.8 s).
//
//   QUILLORA_EXE=build/quillora build/bench/browser_program_bench
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bench/browser_bench_support.h"
#include "browser/browser_host.h"
#include "browser/devtools/browser_locator.h"
#include "browser/devtools/browser_process_linux.h"
#include "browser/devtools/devtools_connection.h"

extern char** environ;

using namespace benchsupport;

namespace {

std::string exe, display, wrapperPath;
pid_t xvfb = -1;
std::vector<double> readyProgram, readyBare, rssMb, closeMs;

pid_t spawnWith(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data());
    return pid;
}

bool startXvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    xvfb = ::fork();
    if (xvfb == 0) {
        ::dup2(fds[1], 3);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", nullptr);
        ::_exit(127);
    }
    ::close(fds[1]);
    char number[32] = {};
    pollfd readable {fds[0], POLLIN, 0};
    if (::poll(&readable, 1, 10000) <= 0 || ::read(fds[0], number, sizeof number - 1) <= 0) return false;
    ::close(fds[0]);
    display = ":" + std::string(number, std::strcspn(number, "\n"));
    ::setenv("DISPLAY", display.c_str(), 1);
    return true;
}

void writeWrapper(const fs::path& folder) {
    fs::create_directories(folder);
    writeFile(folder / "chromium", "#!/bin/sh\nexec /usr/bin/chromium --enable-unsafe-swiftshader --use-angle=swiftshader "
                                   "--disable-background-networking --disable-component-update \"$@\"\n");
    fs::permissions(folder / "chromium", fs::perms::owner_all);
    wrapperPath = folder.string() + ":/usr/bin:/bin";
}

bool processesUsing(const std::string& folder) {
    DIR* proc = opendir("/proc");
    bool found = false;
    while (dirent* entry = readdir(proc)) {
        if (std::atoi(entry->d_name) <= 0) continue;
        std::ifstream file("/proc/" + std::string(entry->d_name) + "/cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (cmdline.find(folder) != std::string::npos) {
            std::ifstream statFile("/proc/" + std::string(entry->d_name) + "/stat");
            std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
            const std::size_t close = stat.rfind(')');
            if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z') found = true;
        }
    }
    closedir(proc);
    return found;
}

std::string newestLog(const fs::path& folder) {
    std::string best;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (entry.path().extension() == ".log" && entry.path().string() > best) best = entry.path().string();
    if (best.empty()) return {};
    std::ifstream file(best, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

double residentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// One run of the program: start to ready, memory while playing, Quit to exit.
bool programRound() {
    const fs::path run = freshFolder("program-run");
    fs::create_directories(run / "bin");
    fs::create_directories(run / "tmp");
    fs::copy_file(exe, run / "bin" / "quillora");
    fs::permissions(run / "bin" / "quillora", fs::perms::owner_all);
    const std::string data = (run / "tmp" / "gameData").string();
    const double start = nowMs();
    const pid_t pid = spawnWith({(run / "bin" / "quillora").string(), "--log"},
                                {"DISPLAY=" + display, "HOME=" + run.string(), "TMPDIR=" + (run / "tmp").string(),
                                 "PATH=" + wrapperPath});
    double ready = -1;
    while (nowMs() - start < 60000) {
        if (newestLog(run / "bin" / "logs").find("[WEBVIEW2] hook script injected") != std::string::npos) {
            ready = nowMs() - start;
            break;
        }
        ::usleep(1000);
    }
    while (nowMs() - start < 90000 && newestLog(run / "bin" / "logs").find("[PAGE] navigation completed") == std::string::npos)
        ::usleep(20000);
    ::usleep(8 * 1000 * 1000); // the game plays (music, WebGL) for a while
    const double rss = residentMb(pid);

    const std::string click = "DISPLAY=" + display + " xdotool mousemove 959 858 click 1";
    const double clicked = nowMs();
    if (std::system(click.c_str()) != 0) return false;
    int status = 0;
    double exited = -1;
    while (nowMs() - clicked < 10000) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            while (processesUsing(data) && nowMs() - clicked < 10000) ::usleep(1000);
            exited = nowMs() - clicked;
            break;
        }
        ::usleep(1000);
    }
    if (exited < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(run);
    if (ready < 0 || exited < 0) return false;
    readyProgram.push_back(ready);
    rssMb.push_back(rss);
    closeMs.push_back(exited);
    return true;
}

// A bare Chromium with the same command line to its first answer on the pipe.
bool bareRound() {
    const fs::path run = freshFolder("bare-run");
    ::setenv("PATH", wrapperPath.c_str(), 1);
    const std::string program = devtools::locateBrowser();
    const double start = nowMs();
    devtools::LinuxBrowserProcess process(program, devtools::browserLaunchArguments(fromUtf8((run / "data").string()),
                                                                               browserEnvironmentOptions()));
    bool answered = false;
    devtools::Connection connection([&](std::vector<unsigned char> bytes) { return process.write(std::move(bytes)); });
    connection.send("Browser.getVersion", {}, {}, [&](const devtools::Value&, const devtools::Value&) { answered = true; });
    while (!answered && nowMs() - start < 30000) {
        pollfd readable {process.readDescriptor(), POLLIN, 0};
        ::poll(&readable, 1, 100);
        std::vector<unsigned char> bytes;
        if (!process.readAvailable(bytes)) break;
        connection.receive(bytes.data(), bytes.size());
    }
    const double elapsed = nowMs() - start;
    process.kill();
    process.waitForExit(2000);
    fs::remove_all(run);
    if (!answered) return false;
    readyBare.push_back(elapsed);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    exe = std::getenv("QUILLORA_EXE") ? std::getenv("QUILLORA_EXE")
                                      : (fs::path(argv[0]).parent_path().parent_path() / "quillora").string();
    if (!fs::exists(exe) || !startXvfb()) {
        std::fprintf(stderr, "needs the program (QUILLORA_EXE) and Xvfb\n");
        return 1;
    }
    const fs::path wrapper = freshFolder("wrapper");
    writeWrapper(wrapper);
    benchmark::RegisterBenchmark("program_start_to_browser_ready", [](benchmark::State& state) {
        for (auto _ : state) {
            if (!programRound()) state.SkipWithError("the program did not come up or did not quit");
            state.SetIterationTime(readyProgram.empty() ? 0 : readyProgram.back() / 1000.0);
        }
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bare_chromium_to_first_answer", [](benchmark::State& state) {
        for (auto _ : state) {
            if (!bareRound()) state.SkipWithError("the bare browser did not answer");
            state.SetIterationTime(readyBare.empty() ? 0 : readyBare.back() / 1000.0);
        }
    })->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const double program = median(readyProgram), bare = median(readyBare);
    std::printf("\nstart to ready: program %.0f ms, bare Chromium first answer %.0f ms, ratio %.2f (target <= 1.25)\n",
                program, bare, bare > 0 ? program / bare : 0.0);
    std::printf("shell resident memory while the game plays: %.1f MB (target <= 20 MB)\n", median(rssMb));
    std::printf("Quit (window.close) to exit with no browser process left: %.0f ms (target <= 800 ms)\n",
                median(closeMs));
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
    fs::remove_all(wrapper);
    return 0;
}
