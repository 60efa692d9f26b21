#pragma once
// A private Xvfb for the length of one test, on a display number the server picks itself
// (-displayfd), so that parallel runs and stale sockets of earlier runs do not collide.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace testsupport {

// True when `prog` is an executable on PATH.
inline bool onPath(const char* prog) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= p.size();) {
        size_t c = p.find(':', at);
        if (c == std::string::npos) c = p.size();
        std::string f = p.substr(at, c - at) + "/" + prog;
        if (access(f.c_str(), X_OK) == 0) return true;
        at = c + 1;
    }
    return false;
}

struct VirtualDisplay {
    pid_t pid = -1;
    bool ready = false;
    std::string display;  // ":N"
    explicit VirtualDisplay(const char* screen = "1024x768x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::string fd = std::to_string(fds[1]);
        std::string geometry = screen;
        // -noreset: a test that opens the window more than once must not find the server
        // restarting (it does when its last client goes) and refusing the next connection.
        char a0[] = "Xvfb", a1[] = "-displayfd", a3[] = "-screen", a4[] = "0", a6[] = "-nolisten", a7[] = "tcp",
             a8[] = "-noreset";
        char* argv[] = {a0, a1, fd.data(), a3, a4, geometry.data(), a6, a7, a8, nullptr};
        const bool spawned = posix_spawnp(&pid, "Xvfb", nullptr, nullptr, argv, environ) == 0;
        close(fds[1]);
        if (!spawned) {
            pid = -1;
            close(fds[0]);
            return;
        }
        // The server writes its display number once it accepts connections.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        ready = !number.empty();
        display = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
};

}  // namespace testsupport
