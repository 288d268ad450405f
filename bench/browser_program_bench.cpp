// The program with the real Chromium under its own Xvfb, side by side with a
// bare Chromium on the same pipe, same switches: program start to browser
// ready against the bare browser's first answer (target ratio at most 1.25),
// the shell's resident memory while the game plays (target at most 20 MB,
// the browser's processes apart), and the game's Quit (its window.close())
// to process exit with no browser process left (target at most 0.8 s).
// Then "[PAGE] navigate" to the game's load event and to its first
// animation frame, against the same Chromium driven over its own pipe
// loading the same files from a loopback nginx (target ratio at most 1.05):
// both load a copy of the game that notes Date.now() at both points.
//
//   QUILLORA_EXE=build/quillora build/bench/browser_program_bench
//   (QUILLORA_EXE_BEFORE=<an older build> adds its start to ready to the same rounds)
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>

#include "bench/browser_bench_support.h"
#include "browser/browser_host.h"
#include "browser/devtools/process/browser_locator.h"
#include "browser/devtools/process/linux/browser_process_linux.h"
#include "browser/devtools/wire/devtools_connection.h"

extern char** environ;

using namespace benchsupport;

namespace {

std::string exe, exeBefore, display, wrapperPath;
pid_t xvfb = -1;
std::vector<double> readyProgram, readyBare, rssMb, closeMs;
// With QUILLORA_EXE_BEFORE, an older build's start to ready in the same rounds.
std::vector<double> readyBefore;
// Where the program's start to ready goes, from its log: spawn to the log
// opened, to the browser's first answer, to the hook script taken by the browser (its answer, which comes once
// the page's renderer is up: compare the bare browser's renderer answer).
std::vector<double> programToLog, programToBrowser, programToAnswer, programToReady;
std::vector<double> bareToBrowser;
// The bare browser's own milestones: first answer, first tab attached,
// first answer from that tab's renderer.
std::vector<double> bareAttached, bareRenderer;
std::vector<double> loadProgram, frameProgram, loadBare, frameBare;
fs::path gameFolder, nginxFolder;
LoopbackNginx nginx;

// Notes Date.now() at the load event and at the start of the game's first
// animation frame; the shell logs it, a bare browser gets it through a binding.
const char* kTimingScript = R"(<script>
(() => {
  const report = (what) => {
    const text = '[PAGE] bench ' + what + ' ' + Date.now();
    try { window.chrome.webview.postMessage('L\n' + text); return; } catch (e) {}
    try { window.benchReport(text); } catch (e) {}
  };
  addEventListener('load', () => report('load'));
  const request = window.requestAnimationFrame.bind(window);
  let first = true;
  window.requestAnimationFrame = (callback) => request((time) => {
    if (first) { first = false; report('frame'); }
    return callback(time);
  });
})();
</script>)";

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
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset",
                 nullptr);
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
    // With QB_STAMPS set, each start notes its first argument and the time
    // (both sides pay the same for it): when the program starts its browser.
    writeFile(folder / "chromium", "#!/bin/sh\n[ -n \"$QB_STAMPS\" ] && echo \"$1 $(date +%s%N)\" >> \"$QB_STAMPS\"\n"
                                   "exec /usr/bin/chromium --enable-unsafe-swiftshader --use-angle=swiftshader "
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

// Milliseconds since midnight (UTC) of a log line's stamp "[HH:MM:SS.mmm +".
double stampOf(const std::string& log, std::size_t lineAt) {
    const std::size_t open = lineAt == 0 ? std::string::npos : log.rfind('[', lineAt - 1);
    unsigned h = 0, m = 0, sec = 0, ms = 0;
    if (open == std::string::npos || std::sscanf(log.c_str() + open, "[%u:%u:%u.%u", &h, &m, &sec, &ms) != 4) return -1;
    return ((h * 60.0 + m) * 60.0 + sec) * 1000.0 + ms;
}

// The "+seconds" of the log line holding text, in ms; -1 when absent.
double elapsedOf(const std::string& log, const std::string& text) {
    const std::size_t at = log.find(text);
    if (at == std::string::npos) return -1;
    const std::size_t plus = log.rfind('+', at);
    return plus == std::string::npos ? -1 : std::atof(log.c_str() + plus + 1) * 1000.0;
}

double wallMs() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

double msOfDay(double epochMs) {
    return std::fmod(epochMs, 86400000.0);
}

// "[PAGE] bench <what> <Date.now()>" in text: the time, or -1.
double benchStamp(const std::string& text, const std::string& what) {
    const std::size_t at = text.find("[PAGE] bench " + what + " ");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + 14 + what.size());
}

// When the wrapper saw the browser itself start (not a --version query), in
// ms after sinceWall; -1 when it did not.
double browserStartAfter(const fs::path& stamps, double sinceWall) {
    std::ifstream file(stamps);
    for (std::string first, nanoseconds; file >> first >> nanoseconds;)
        if (first != "--version") return std::atof(nanoseconds.c_str()) / 1e6 - sinceWall;
    return -1;
}

// A copy of the game with the timing script first in its head, beside the tracks.
void writeTimedGame(const fs::path& folder) {
    fs::create_directories(folder);
    const StreamRef stream = openResourceStream(kGameDocument);
    const std::vector<unsigned char> bytes = stream ? readAll(*stream) : std::vector<unsigned char>();
    std::string page(bytes.begin(), bytes.end());
    const std::size_t head = page.find("<head>");
    page.insert(head == std::string::npos ? 0 : head + 6, kTimingScript);
    writeFile(folder / "game.html", page);
    for (int i = 0; i < 5; ++i) writeResource(folder / trackFileName(i), kFirstTrack + i);
}

bool startNginx() {
    nginxFolder = freshFolder("nginx");
    if (!nginx.start(nginxFolder, gameFolder, "types { text/html html; audio/ogg ogg; }")) return false;
    ::usleep(300 * 1000);
    return true;
}

// Ends what is left of a run: the browser processes whose command line names its folder.
void endProcessesUsing(const std::string& folder) {
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream file("/proc/" + std::string(entry->d_name) + "/cmdline", std::ios::binary);
        std::string cmdline((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (cmdline.find(folder) != std::string::npos) ::kill(pid, SIGKILL);
    }
    closedir(proc);
}

// One run of the program: start to ready, memory while playing, Quit to exit.
bool programRound(const std::string& program = exe) {
    const fs::path run = freshFolder("program-run");
    fs::create_directories(run / "bin");
    fs::create_directories(run / "tmp");
    fs::copy_file(program, run / "bin" / "quillora");
    fs::permissions(run / "bin" / "quillora", fs::perms::owner_all);
    const std::string data = (run / "tmp" / "gameData").string();
    const double start = nowMs(), startWall = wallMs();
    const pid_t pid = spawnWith({(run / "bin" / "quillora").string(), "--log"},
                                {"DISPLAY=" + display, "HOME=" + run.string(), "TMPDIR=" + (run / "tmp").string(),
                                 "PATH=" + wrapperPath, "TZ=UTC", "QB_STAMPS=" + (run / "stamps").string()});
    double ready = -1;
    while (nowMs() - start < 60000) {
        const std::string log = newestLog(run / "bin" / "logs");
        const std::size_t readyLine = log.find("[WEBVIEW2] hook script injected");
        if (readyLine != std::string::npos) {
            ready = nowMs() - start;
            // The log's "+seconds" count from its opening: the first line's
            // stamp less its own elapsed time is that moment.
            const std::size_t first = log.find('[');
            const double opened =
                std::fmod(stampOf(log, first + 2) - std::atof(log.c_str() + log.find('+') + 1) * 1000.0 -
                              msOfDay(startWall) + 86400000.0,
                          86400000.0);
            programToLog.push_back(opened);
            programToBrowser.push_back(browserStartAfter(run / "stamps", startWall));
            programToAnswer.push_back(opened + elapsedOf(log, "[WEBVIEW2] environment ready"));
            programToReady.push_back(opened + elapsedOf(log, "[WEBVIEW2] hook script injected"));
            break;
        }
        ::usleep(1000);
    }
    while (nowMs() - start < 90000 &&
           newestLog(run / "bin" / "logs").find("[PAGE] navigation completed") == std::string::npos)
        ::usleep(20000);
    ::usleep(8 * 1000 * 1000);  // the game plays (music, WebGL) for a while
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
    if (program != exe) {
        readyBefore.push_back(ready);
        programToLog.pop_back();
        programToBrowser.pop_back();
        programToAnswer.pop_back();
        programToReady.pop_back();
        return true;
    }
    readyProgram.push_back(ready);
    rssMb.push_back(rss);
    closeMs.push_back(exited);
    return true;
}

// Reads the browser's pipe into connection until done() or the deadline.
void pumpUntil(devtools::LinuxBrowserProcess& process, devtools::Connection& connection,
               const std::function<bool()>& done, double deadlineMs) {
    while (!done() && nowMs() < deadlineMs) {
        pollfd readable {process.readDescriptor(), POLLIN, 0};
        ::poll(&readable, 1, 100);
        std::vector<unsigned char> bytes;
        if (!process.readAvailable(bytes)) break;
        connection.receive(bytes.data(), bytes.size());
    }
}

// A bare Chromium with the same command line to its first answer on the pipe.
bool bareRound() {
    const fs::path run = freshFolder("bare-run");
    ::setenv("PATH", wrapperPath.c_str(), 1);
    const std::string program = devtools::locateBrowser();
    ::setenv("QB_STAMPS", (run / "stamps").string().c_str(), 1);
    const double start = nowMs(), startWall = wallMs();
    devtools::LinuxBrowserProcess process(
        program, devtools::browserLaunchArguments(fromUtf8((run / "data").string()), browserEnvironmentOptions()));
    bool answered = false;
    double elapsed = -1, attached = -1, renderer = -1;
    devtools::Connection connection([&](std::vector<unsigned char> bytes) { return process.write(std::move(bytes)); });
    connection.send("Browser.getVersion", {}, {}, [&](const devtools::Value&, const devtools::Value&) {
        answered = true;
        elapsed = nowMs() - start;
    });
    // Past the first answer (the figure), how long the first tab and its
    // renderer take: what the program waits for before it is ready.
    connection.setEventHandler([&](const std::string& method, const devtools::Value& params, const std::string&) {
        if (method != "Target.attachedToTarget" || attached >= 0 || params["targetInfo"]["type"].asString() != "page")
            return;
        attached = nowMs() - start;
        connection.send("Runtime.evaluate", devtools::Value::object({{"expression", devtools::Value("1")}}),
                        params["sessionId"].asString(),
                        [&](const devtools::Value&, const devtools::Value&) { renderer = nowMs() - start; });
    });
    connection.send("Target.setAutoAttach", devtools::Value::object({{"autoAttach", devtools::Value(true)},
                                                                     {"waitForDebuggerOnStart", devtools::Value(false)},
                                                                     {"flatten", devtools::Value(true)}}));
    pumpUntil(
        process, connection, [&] { return renderer >= 0; }, start + 30000);
    process.kill();
    process.waitForExit(2000);
    ::unsetenv("QB_STAMPS");
    bareToBrowser.push_back(browserStartAfter(run / "stamps", startWall));
    fs::remove_all(run);
    if (!answered) return false;
    readyBare.push_back(elapsed);
    bareAttached.push_back(attached);
    bareRenderer.push_back(renderer);
    return true;
}

// The program started with the timed copy of the game: "[PAGE] navigate" to
// its load event and first animation frame, from the log's own stamps.
bool programFirstFrameRound() {
    const fs::path run = freshFolder("frame-run");
    fs::create_directories(run / "bin");
    fs::create_directories(run / "tmp");
    fs::copy_file(exe, run / "bin" / "quillora");
    fs::permissions(run / "bin" / "quillora", fs::perms::owner_all);
    const pid_t pid = spawnWith({(run / "bin" / "quillora").string(), "--log", (gameFolder / "game.html").string()},
                                {"DISPLAY=" + display, "HOME=" + run.string(), "TMPDIR=" + (run / "tmp").string(),
                                 "PATH=" + wrapperPath, "TZ=UTC"});
    const double start = nowMs();
    std::string log;
    while (nowMs() - start < 60000) {
        log = newestLog(run / "bin" / "logs");
        if (log.find("[PAGE] bench frame") != std::string::npos && log.find("[PAGE] bench load") != std::string::npos)
            break;
        ::usleep(5000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    endProcessesUsing(run.string());
    fs::remove_all(run);
    const std::size_t navigateLine = log.find("[PAGE] navigate");
    const double load = benchStamp(log, "load"), frame = benchStamp(log, "frame");
    if (navigateLine == std::string::npos || load < 0 || frame < 0) return false;
    const double navigated = stampOf(log, navigateLine);
    loadProgram.push_back(std::fmod(msOfDay(load) - navigated + 86400000.0, 86400000.0));
    frameProgram.push_back(std::fmod(msOfDay(frame) - navigated + 86400000.0, 86400000.0));
    return true;
}

// The same Chromium and switches over its own pipe: its first tab, once its
// renderer answers, navigates to the timed copy on the loopback nginx.
bool bareFirstFrameRound() {
    const fs::path run = freshFolder("bare-frame-run");
    ::setenv("PATH", wrapperPath.c_str(), 1);
    devtools::LinuxBrowserProcess process(
        devtools::locateBrowser(),
        devtools::browserLaunchArguments(fromUtf8((run / "data").string()), browserEnvironmentOptions()));
    devtools::Connection connection([&](std::vector<unsigned char> bytes) { return process.write(std::move(bytes)); });
    using devtools::Value;
    std::string session;
    bool rendererUp = false;
    double load = -1, frame = -1;
    connection.setEventHandler([&](const std::string& method, const Value& params, const std::string&) {
        if (method == "Target.attachedToTarget" && session.empty() &&
            params["targetInfo"]["type"].asString() == "page") {
            session = params["sessionId"].asString();
            connection.send("Page.enable", {}, session);
            connection.send("Runtime.enable", {}, session);
            connection.send("Runtime.addBinding", Value::object({{"name", Value("benchReport")}}), session);
            connection.send("Runtime.evaluate", Value::object({{"expression", Value("1")}}), session,
                            [&](const Value&, const Value&) { rendererUp = true; });
        } else if (method == "Runtime.bindingCalled") {
            const std::string text = params["payload"].asString();
            if (load < 0) load = benchStamp(text, "load");
            if (frame < 0) frame = benchStamp(text, "frame");
        }
    });
    connection.send("Target.setAutoAttach", Value::object({{"autoAttach", Value(true)},
                                                           {"waitForDebuggerOnStart", Value(false)},
                                                           {"flatten", Value(true)}}));
    const double start = nowMs();
    pumpUntil(
        process, connection, [&] { return rendererUp; }, start + 30000);
    const double navigated = wallMs();
    connection.send("Page.navigate", Value::object({{"url", Value(nginx.origin + "game.html")}}), session);
    pumpUntil(
        process, connection, [&] { return load >= 0 && frame >= 0; }, nowMs() + 30000);
    process.kill();
    process.waitForExit(2000);
    fs::remove_all(run);
    if (load < 0 || frame < 0) {
        std::fprintf(stderr, "bare round: session '%s', renderer %d, load %.0f, frame %.0f\n", session.c_str(),
                     rendererUp, load, frame);
        return false;
    }
    loadBare.push_back(load - navigated);
    frameBare.push_back(frame - navigated);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    exe = std::getenv("QUILLORA_EXE") ? std::getenv("QUILLORA_EXE")
                                      : (fs::path(argv[0]).parent_path().parent_path() / "quillora").string();
    if (!fs::exists(exe) || !startXvfb()) {
        std::fprintf(stderr, "needs the program (QUILLORA_EXE) and Xvfb\n");
        return 1;
    }
    if (const char* before = std::getenv("QUILLORA_EXE_BEFORE")) exeBefore = before;
    const fs::path wrapper = freshFolder("wrapper");
    writeWrapper(wrapper);
    // Interleaved, so that both sides see the same machine load.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark(("program_start_to_browser_ready/" + std::to_string(round)).c_str(),
                                     [](benchmark::State& state) {
                                         for (auto _ : state) {
                                             if (!programRound())
                                                 state.SkipWithError("the program did not come up or did not quit");
                                             state.SetIterationTime(
                                                 readyProgram.empty() ? 0 : readyProgram.back() / 1000.0);
                                         }
                                     })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        if (!exeBefore.empty())
            benchmark::RegisterBenchmark(("program_before_start_to_browser_ready/" + std::to_string(round)).c_str(),
                                         [](benchmark::State& state) {
                                             for (auto _ : state) {
                                                 if (!programRound(exeBefore))
                                                     state.SkipWithError("the older program did not come up or quit");
                                                 state.SetIterationTime(
                                                     readyBefore.empty() ? 0 : readyBefore.back() / 1000.0);
                                             }
                                         })
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("bare_chromium_to_first_answer/" + std::to_string(round)).c_str(),
                                     [](benchmark::State& state) {
                                         for (auto _ : state) {
                                             if (!bareRound()) state.SkipWithError("the bare browser did not answer");
                                             state.SetIterationTime(readyBare.empty() ? 0 : readyBare.back() / 1000.0);
                                         }
                                     })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    gameFolder = freshFolder("timed-game");
    writeTimedGame(gameFolder);
    if (!startNginx()) {
        std::fprintf(stderr, "no nginx\n");
        return 1;
    }
    // Interleaved, so that both sides see the same machine load.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark(("navigate_to_first_frame/program/" + std::to_string(round)).c_str(),
                                     [](benchmark::State& state) {
                                         for (auto _ : state) {
                                             if (!programFirstFrameRound())
                                                 state.SkipWithError("the program's page did not report");
                                             state.SetIterationTime(
                                                 frameProgram.empty() ? 0 : frameProgram.back() / 1000.0);
                                         }
                                     })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("navigate_to_first_frame/bare_chromium_nginx/" + std::to_string(round)).c_str(),
                                     [](benchmark::State& state) {
                                         for (auto _ : state) {
                                             if (!bareFirstFrameRound())
                                                 state.SkipWithError("the bare browser's page did not report");
                                             state.SetIterationTime(frameBare.empty() ? 0 : frameBare.back() / 1000.0);
                                         }
                                     })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const double program = median(readyProgram), bare = median(readyBare);
    std::printf("\nstart to ready: program %.0f ms, bare Chromium first answer %.0f ms, ratio %.2f (target <= 1.25)\n",
                program, bare, bare > 0 ? program / bare : 0.0);
    if (!readyBefore.empty())
        std::printf("  older build (QUILLORA_EXE_BEFORE) %.0f ms, ratio %.2f\n", median(readyBefore),
                    bare > 0 ? median(readyBefore) / bare : 0.0);
    std::printf("  program: log opened %.0f ms, browser started %.0f ms, its first answer %.0f ms, hook script "
                "taken by the browser (ready) %.0f ms\n",
                median(programToLog), median(programToBrowser), median(programToAnswer), median(programToReady));
    std::printf("  bare: browser started %.0f ms, first answer %.0f ms, first tab attached %.0f ms, its renderer's "
                "first answer %.0f ms\n",
                median(bareToBrowser), bare, median(bareAttached), median(bareRenderer));
    const double lp = median(loadProgram), lb = median(loadBare), fp = median(frameProgram), fb = median(frameBare);
    std::printf("\"[PAGE] navigate\" to load event: program %.0f ms, bare Chromium from nginx %.0f ms, ratio %.2f\n",
                lp, lb, lb > 0 ? lp / lb : 0.0);
    std::printf("\"[PAGE] navigate\" to first animation frame: program %.0f ms, bare Chromium from nginx %.0f ms, "
                "ratio %.2f (target <= 1.05)\n",
                fp, fb, fb > 0 ? fp / fb : 0.0);
    std::printf("shell resident memory while the game plays: %.1f MB (target <= 20 MB)\n", median(rssMb));
    std::printf("Quit (window.close) to exit with no browser process left: %.0f ms (target <= 800 ms)\n",
                median(closeMs));
    nginx.stop();
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
    for (const fs::path& folder : {wrapper, gameFolder, nginxFolder}) fs::remove_all(folder);
    return 0;
}
