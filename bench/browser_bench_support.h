// What the browser benchmarks share: the program's own loop, a headless
// browser through the layer serving the content origin, a loopback nginx to
// compare with, the CPU each side spends, temporary folders and a free
// loopback port.
#pragma once

#include <dirent.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser_platform.h"
#include "browser/content_requests.h"
#include "content/embedded_package.h"
#include "base/launch_settings.h"
#include "base/main_loop.h"
#include "base/text.h"

namespace benchsupport {

namespace fs = std::filesystem;

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Lets the loop run for a while (the browser settles, the other side idles).
inline void runFor(unsigned milliseconds) {
    runUntil([] { return false; }, milliseconds);
}

inline double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("qb-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

inline void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline void writeResource(const fs::path& path, int id) {
    const StreamRef stream = openResourceStream(id);
    const std::vector<unsigned char> bytes = stream ? readAll(*stream) : std::vector<unsigned char>();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The file name of the game's track i (0 to 4): m1.ogg to m5.ogg.
inline std::string trackFileName(int i) {
    std::string name = "m";
    name += static_cast<char>('1' + i);
    name += ".ogg";
    return name;
}

inline int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A headless browser through the layer whose content origin is answered by
// the content server, and whose pages report "done <ms> <bytes>".
struct BenchBrowser {
    EnvironmentRef environment;
    ControllerRef controller;
    ViewRef view;
    fs::path dataFolder;
    double lastMs = -1;
    double lastBytes = 0;
    // The whole message of the last report.
    std::string lastReport;

    bool start(const std::string& name) {
        EnvironmentOptions options;
        options.additionalBrowserArguments =
            u"--headless --disable-gpu --disable-background-networking --disable-component-update";
        dataFolder = freshFolder(name + "-data");
        bool done = false;
        if (failed(createEnvironmentWithOptions(u"", fromUtf8(dataFolder.string()), options,
                                                [&](HResult, EnvironmentRef e) {
                                                    environment = e;
                                                    done = true;
                                                    return kOk;
                                                })))
            return false;
        runUntil([&] { return done; }, 30000);
        if (!environment) return false;
        done = false;
        environment->createController(0, [&](HResult, ControllerRef c) {
            controller = c;
            done = true;
            return kOk;
        });
        runUntil([&] { return done; }, 30000);
        if (!controller) return false;
        view = controller->coreWebView2();
        view->settings()->setIsWebMessageEnabled(true);
        EnvironmentRef served = environment;
        view->addWebResourceRequestedFilter(std::u16string(contentOrigin) + u"*", ResourceContext::All);
        view->addWebResourceRequested(
            [served](WebResourceRequestedArgs& arguments) { return serveRequest(*served, arguments); });
        view->addWebMessageReceived([this](WebMessageReceivedArgs& arguments) {
            std::u16string text;
            if (failed(arguments.tryGetWebMessageAsString(text))) return kOk;
            double ms = 0, bytes = 0;
            if (std::sscanf(toUtf8(text).c_str(), "done %lf %lf", &ms, &bytes) == 2) {
                lastReport = toUtf8(text);
                lastMs = ms;
                lastBytes = bytes;
            }
            return kOk;
        });
        return true;
    }

    // Navigates and waits for the page's report: its time in ms, or -1.
    double loadOnce(const std::u16string& url, unsigned timeoutMs) {
        lastMs = -1;
        view->navigate(url);
        runUntil([this] { return lastMs >= 0; }, timeoutMs);
        return lastMs;
    }

    void stop() {
        view = {};
        controller = {};
        environment = {};
    }
};

// nginx on a free loopback port serving root, its own files in folder;
// httpDirectives go into its http block (types, sendfile). Give it a moment
// before the first request.
struct LoopbackNginx {
    pid_t pid = -1;
    std::string origin;

    bool start(const fs::path& folder, const fs::path& root, const std::string& httpDirectives) {
        fs::create_directories(folder / "tmp");
        const int port = freeLoopbackPort();
        const std::string f = folder.string();
        writeFile(folder / "nginx.conf",
                  "daemon off; master_process off; worker_processes 1; pid " + f + "/nginx.pid; error_log " + f +
                      "/error.log;\nevents {}\nhttp { access_log off; " + httpDirectives + "\nclient_body_temp_path " +
                      f + "/tmp; proxy_temp_path " + f + "/tmp; fastcgi_temp_path " + f + "/tmp; uwsgi_temp_path " + f +
                      "/tmp; scgi_temp_path " + f +
                      "/tmp;\n"
                      "server { listen 127.0.0.1:" +
                      std::to_string(port) + "; root " + root.string() + "; } }\n");
        pid = ::fork();
        if (pid == 0) {
            ::execlp("nginx", "nginx", "-p", f.c_str(), "-c", (f + "/nginx.conf").c_str(), "-e",
                     (f + "/error.log").c_str(), nullptr);
            ::_exit(127);
        }
        origin = "http://127.0.0.1:" + std::to_string(port) + "/";
        return pid > 0;
    }

    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// CPU milliseconds spent so far: by this process, by the browser with all
// its helpers, by the other server.
struct CpuSpent {
    double shell = 0, browser = 0, server = 0;
};

inline double ownCpuMs() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// utime + stime of a process in ms and its parent, from /proc/<pid>/stat.
inline bool processCpu(int pid, int& parent, double& ms) {
    std::string path = "/proc/";
    path += std::to_string(pid);
    path += "/stat";
    std::ifstream file(path);
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    char state = 0;
    unsigned long long ticks[13] = {};
    if (std::sscanf(stat.c_str() + close + 2, "%c %d %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &state,
                    &parent, &ticks[0], &ticks[1], &ticks[2], &ticks[3], &ticks[4], &ticks[5], &ticks[6], &ticks[7],
                    &ticks[8], &ticks[9], &ticks[10]) != 13)
        return false;
    ms = (ticks[9] + ticks[10]) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    return true;
}

// The browser: the processes below this one (its helpers below it in
// turn), the server's process left out.
inline double browserCpuMs(int server) {
    std::vector<std::pair<int, int>> parents;
    std::vector<double> spent;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        int parent = 0;
        double ms = 0;
        if (pid > 0 && pid != server && processCpu(pid, parent, ms)) {
            parents.emplace_back(pid, parent);
            spent.push_back(ms);
        }
    }
    closedir(proc);
    std::vector<int> ours {static_cast<int>(::getpid())};
    double total = 0;
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < parents.size(); ++i)
            if (parents[i].first && std::find(ours.begin(), ours.end(), parents[i].second) != ours.end()) {
                ours.push_back(parents[i].first);
                total += spent[i];
                parents[i].first = 0;
                grew = true;
            }
    }
    return total;
}

inline CpuSpent cpuNow(int server) {
    CpuSpent now;
    now.shell = ownCpuMs();
    now.browser = browserCpuMs(server);
    int parent = 0;
    processCpu(server, parent, now.server);
    return now;
}

inline void addSpent(CpuSpent& into, const CpuSpent& before, const CpuSpent& after) {
    into.shell += after.shell - before.shell;
    into.browser += after.browser - before.browser;
    into.server += after.server - before.server;
}

}  // namespace benchsupport
