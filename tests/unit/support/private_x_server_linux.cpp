#include "unit/support/private_x_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

PrivateXServer startPrivateXServer(int width, int height) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> numbers(1000, 29999);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // A number in use makes the server exit at once: try another. The server
    // never resets: one that resets as its last client leaves refuses the
    // connections that come meanwhile.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const std::string display = ":" + std::to_string(numbers(random));
        int fds[2];
        if (::pipe(fds) != 0) return {};
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 3);
            ::execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten",
                     "tcp", "-noreset", static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        ::close(fds[1]);
        // The server writes its number once it takes connections.
        std::string told;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') told.push_back(c);
        ::close(fds[0]);
        if (pid > 0 && !told.empty()) return {pid, display};
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
    return {};
}

void stopPrivateXServer(PrivateXServer& server) {
    if (server.pid <= 0) return;
    ::kill(server.pid, SIGTERM);
    ::waitpid(server.pid, nullptr, 0);
    server = {};
}
