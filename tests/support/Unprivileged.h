#pragma once
// Permission cases need a user whom file permissions stop. Tests may run as root, whom they do
// not stop: then the code under test runs as "nobody" (in a child process, or under setpriv for
// the executable); otherwise as the current user. A file the test makes with mode 0000 (or 0444)
// is out of that user's reach (or write) either way: root's file for nobody, the user's own file
// for its owner. Folders the test hands over belong to that user.
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace testsupport {

struct Unprivileged {
    uid_t uid = 0;
    gid_t gid = 0;
    bool switchUser = false;  // root: the code runs as uid/gid

    // Who that is here; false when running as root on a machine without a "nobody" user.
    bool find() {
        if (geteuid() != 0) {
            uid = getuid();
            gid = getgid();
            switchUser = false;
            return true;
        }
        const passwd* pw = getpwnam("nobody");
        if (!pw) return false;
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        switchUser = true;
        return true;
    }

    // Makes `path` (a folder or file the test made) that user's.
    void handOver(const std::string& path) const {
        if (switchUser && chown(path.c_str(), uid, gid) != 0) std::perror(path.c_str());
    }

    // Runs `body` as that user in a child process, its stderr into `errFile`; returns what the
    // body returned (0..255), or -1 if the child could not become the user or died.
    int run(const std::function<int()>& body, const std::string& errFile) const {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            if (switchUser && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(255);
            if (!std::freopen(errFile.c_str(), "w", stderr)) _exit(255);
            const int code = body();
            std::fflush(nullptr);
            _exit(code & 255);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1;
        return WEXITSTATUS(status);
    }

    // What to put before a command for it to run as that user ("" when it already does).
    std::string commandPrefix() const {
        if (!switchUser) return "";
        return "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid) + " --clear-groups ";
    }
};

}  // namespace testsupport
