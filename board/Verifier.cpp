/*
 * Judges recordings by replaying them in separate processes. Verifier::start() forks a verifier
 * process running serve(), which loads the content once and then forks a child for each recording
 * that arrives on a lane, one socket per lane. The child runs replayClimb() under its limits and
 * writes the verdict to a pipe; serve() passes it back on the same lane, where verify() decodes
 * it. start() must succeed before verify() can get a verdict. Answers carry no id, so a lane may
 * hold only one request at a time.
 */
#include "board/Verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <vector>

#include "app/ClimbRecorder.h"
#include "board/Submission.h"
#include "platform/audio/Audio.h"
#include "platform/content/Content.h"
#include "platform/engine/Board.h"
#include "platform/engine/Engine.h"
#include "platform/input/InputState.h"
#include "platform/store/PersistentStore.h"

namespace board {

namespace {

// Hears the end panel's height.
class Ear : public eng::BoardService {
public:
    int height = -1;
    void climbEnded(int h) override {
        // Only the first height counts, and it also ends the frame loop in replayClimb().
        if (h >= 0 && height < 0) height = h;
    }
};

// One call may take only part of the data, so this repeats until all is written. After false, an
// unknown part may already have gone out.
bool writeAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        // A socket whose other end is gone says so (no SIGPIPE); a pipe is written plainly.
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == ENOTSOCK) w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool readAll(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        // The end of the stream before n bytes is a failure, so a cut-off message never passes for
        // a whole one.
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// A message: its length (4 bytes), then its bytes.
bool sendMessage(int fd, const std::string& m) {
    // The length goes in the machine's own byte order, which is enough because both ends are forks
    // of one program.
    const uint32_t n = static_cast<uint32_t>(m.size());
    return writeAll(fd, &n, sizeof n) && writeAll(fd, m.data(), m.size());
}

bool receiveMessage(int fd, std::string& m, size_t most) {
    uint32_t n = 0;
    // The length is checked before the resize, so a wrong one can't cause a huge allocation. A
    // length of 0 is valid; serve() uses it to report a good start.
    if (!readAll(fd, &n, sizeof n) || n > most) return false;
    m.resize(n);
    return readAll(fd, m.data(), n);
}

// A verdict as one message: "V" and the height, or "R" and the reason.
std::string encode(const Verdict& v) { return v.reached ? "V" + std::to_string(v.height) : "R" + v.reason; }

// The reverse of encode(): "V57" gives height 57, "Rabc" the reason "abc".
Verdict decode(const std::string& m) {
    Verdict v;
    if (!m.empty() && m[0] == 'V') {
        v.reached = true;
        v.height = std::atoi(m.c_str() + 1);
    } else {
        v.reason = m.empty() ? "the replay failed" : m.substr(1);
    }
    return v;
}

// Monotonic, so setting the system clock doesn't shorten or stretch a replay's time limit.
double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One replay under way in the verifier process.
struct Child {
    pid_t pid;
    int lane;     // index into the lanes
    int result;   // read end of its result pipe
    double started;
    // The verdict as read so far; it is complete only when the pipe ends.
    std::string text;
    bool killed = false;
    short revents = 0;  // what the last poll said of its pipe
    bool done = false;  // ended and answered
};

std::string seconds(double s) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", s);
    return b;
}

std::string describe(int status, const Verifier::Limits& limits, bool killedForTime) {
    // Tested first, because serve() stops a slow replay with SIGKILL, which would otherwise be
    // reported below as a CPU overrun.
    if (killedForTime) return "the replay took longer than " + seconds(limits.wallSeconds) + " s";
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGXCPU || sig == SIGKILL) return "the replay took more than " + seconds(limits.cpuSeconds) + " s of CPU time";
        return "the replay failed (signal " + std::to_string(sig) + ")";
    }
    return "the replay failed";
}

// Runs in the forked child and never returns. It leaves through _exit so that exit handlers and
// buffered output copied from the parent are not run or written a second time.
[[noreturn]] void runChild(eng::Engine& engine, const std::string& recording, int out, const Verifier::Limits& limits) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // SIGXCPU after the CPU time (to the millisecond), and the kernel's limit behind it.
    timer_t timer;
    sigevent ev{};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGXCPU;
    signal(SIGXCPU, SIG_DFL);
    if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &ev, &timer) == 0) {
        itimerspec when{};
        // Splits the limit into whole seconds and nanoseconds: 2.5 becomes 2 and 500000000.
        when.it_value.tv_sec = static_cast<time_t>(limits.cpuSeconds);
        when.it_value.tv_nsec = static_cast<long>((limits.cpuSeconds - static_cast<double>(when.it_value.tv_sec)) * 1e9);
        timer_settime(timer, 0, &when, nullptr);
    }
    // Set to run out after the timer: a limit of 10 seconds gives a soft limit of 11 and a hard
    // one of 12, where the kernel sends SIGKILL.
    const rlim_t cpu = static_cast<rlim_t>(limits.cpuSeconds + 1.999);
    rlimit r{cpu, cpu + 1};
    setrlimit(RLIMIT_CPU, &r);
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer's shadow memory alone is larger than any such limit: not in its builds.)
    r = {limits.memoryBytes, limits.memoryBytes};
    setrlimit(RLIMIT_AS, &r);
#endif
    // The replay can't grow files or leave a core dump. The file size limit doesn't apply to the
    // pipe, so the verdict still gets out.
    r = {0, 0};
    setrlimit(RLIMIT_FSIZE, &r);
    setrlimit(RLIMIT_CORE, &r);
    Verdict v;
    try {
        v = replayClimb(engine, recording);
    } catch (const std::exception& e) {
        v = Verdict{};
        v.reason = "the replay failed";
    }
    const std::string m = encode(v);
    // Sent without a length, unlike the lane messages: the closing of the pipe marks its end.
    writeAll(out, m.data(), m.size());
    _exit(0);
}

[[noreturn]] void serve(const std::string& contentDir, std::vector<int> lanes, const Verifier::Limits& limits,
                        int ready) {
    // Linux sends this signal when the thread that forked this process ends, so start() belongs on
    // a thread that lives as long as the verifier is needed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGPIPE, SIG_IGN);
    eng::EngineConfig cfg;
    cfg.contentDir = contentDir;
    cfg.savePath = "";
    eng::Engine engine(cfg);
    std::vector<std::string> errors;
    const bool ok = eng::loadContent(engine, contentDir, errors);
    std::string hello = ok ? "" : (errors.empty() ? "the content failed to load" : errors.front());
    sendMessage(ready, hello);
    close(ready);
    if (!ok) _exit(2);

    std::vector<Child> children;
    std::vector<pollfd> fds;
    for (;;) {
        // Rebuilt each round because the replays come and go. The lanes stand first, so the pipe
        // of children[k] is at lanes.size() + k.
        fds.clear();
        for (int fd : lanes) fds.push_back({fd, POLLIN, 0});
        for (const Child& c : children) fds.push_back({c.result, POLLIN, 0});
        // The 100 ms timeout keeps the loop turning when nothing arrives, so the wall-clock limit
        // below is still checked.
        if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) _exit(1);
        // What poll said of each replay under way (new ones, started below, have nothing yet).
        for (size_t k = 0; k < children.size(); ++k) children[k].revents = fds[lanes.size() + k].revents;
        // New jobs.
        for (size_t k = 0; k < lanes.size(); ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP))) continue;
            std::string recording;
            // Leaving here also ends the replays under way, since each asked to be killed when its
            // parent ends.
            if (!receiveMessage(lanes[k], recording, kMaxBodyBytes)) _exit(0);  // the server is gone
            int pipeFds[2];
            if (pipe2(pipeFds, O_CLOEXEC) != 0) {
                // Even a failed start must be answered, or verify() would go on waiting on this
                // lane. The leading R is the form decode() expects.
                sendMessage(lanes[k], "Rthe replay could not start");
                continue;
            }
            // The child gets its own copy of the loaded engine, so nothing a replay changes
            // reaches the next one.
            const pid_t pid = fork();
            if (pid == 0) {
                close(pipeFds[0]);
                runChild(engine, recording, pipeFds[1], limits);
            }
            // The parent's copy of the write end must go, before the next fork too: while any
            // process holds one, the read end never reports the end of the verdict.
            close(pipeFds[1]);
            if (pid < 0) {
                close(pipeFds[0]);
                sendMessage(lanes[k], "Rthe replay could not start");
                continue;
            }
            children.push_back({pid, static_cast<int>(k), pipeFds[0], now(), "", false, 0});
        }
        // Replays that said their verdict or ended.
        for (Child& c : children) {
            if (c.revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[4096];
                // One read per round, and only after poll flagged the pipe, so it doesn't hold up
                // the other lanes. A longer verdict is gathered over several rounds.
                const ssize_t n = read(c.result, buf, sizeof buf);
                if (n > 0) c.text.append(buf, static_cast<size_t>(n));
                else if (n == 0 || errno != EINTR) c.done = true;
            }
            // The kill only starts the end: the child stays in the list until its pipe closes, and
            // is reaped and answered then.
            if (!c.done && !c.killed && now() - c.started > limits.wallSeconds) {
                kill(c.pid, SIGKILL);
                c.killed = true;
            }
            if (!c.done) continue;
            int status = 0;
            while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
            }
            close(c.result);
            // Text from a child that crashed or was killed is dropped, as it may be incomplete;
            // describe() supplies the reason instead.
            const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !c.text.empty();
            sendMessage(lanes[static_cast<size_t>(c.lane)], clean ? c.text : "R" + describe(status, limits, c.killed));
        }
        // Done after the loops, so the positions matched against fds stay valid during the round.
        children.erase(std::remove_if(children.begin(), children.end(), [](const Child& c) { return c.done; }),
                       children.end());
    }
}

}  // namespace

// Runs the checks first, then sets screen, seed and script before loading the scene, so the climb
// begins with them in place. A recording that can't be replayed gives a reason with `reached` left
// unset.
Verdict replayClimb(eng::Engine& engine, const std::string& recording) {
    Verdict v;
    RecordingFacts facts;
    if (std::string why = readRecording(recording, facts); !why.empty()) {
        v.reason = why;
        return v;
    }
    if (facts.scene != ClimbRecorder::kClimbScene) {
        v.reason = "the recording starts in " + facts.scene + ", not at the start of a climb";
        return v;
    }
    if (std::string why = checkProgress(facts.store); !why.empty()) {
        v.reason = why;
        return v;
    }
    std::string problem;
    if (!engine.store().loadJson(facts.store, problem)) {
        v.reason = "progress: " + problem;
        return v;
    }
    Ear ear;
    engine.setBoard(&ear);
    engine.setScreenSize(facts.width, facts.height);
    engine.setFreshStartScene(ClimbRecorder::kClimbScene);
    engine.setNextFreshSeed(facts.seed);
    engine.input().setScript(std::move(facts.events));
    engine.loadScene(ClimbRecorder::kClimbScene);
    // Frames count from 1, and the loop stops at the first height heard, so anything recorded
    // after the climb's end is ignored.
    for (long i = 1; i <= facts.frames && ear.height < 0; ++i) {
        engine.runFrame(engine.input().frameDt(i, 1.0f / 60));
        engine.audio().clearRecorded();
        if (engine.input().quitRequested()) break;
    }
    // `ear` is a local, so the engine must let go of it before this function returns.
    engine.setBoard(nullptr);
    if (ear.height < 0) {
        v.reason = "the recording ends before the climb is over";
        return v;
    }
    v.reached = true;
    v.height = ear.height;
    return v;
}

// No verify() may still be running here. The wait after the kill reaps the process, so no zombie
// is left.
Verifier::~Verifier() {
    for (int fd : lanes_) close(fd);
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool Verifier::start(const std::string& contentDir, int lanes, const Limits& limits, std::string& error) {
    std::vector<int> ours, theirs;
    for (int k = 0; k < lanes; ++k) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
            error = std::string("cannot make the verifier's sockets: ") + std::strerror(errno);
            return false;
        }
        ours.push_back(sv[0]);
        theirs.push_back(sv[1]);
    }
    int ready[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ready) != 0) {
        error = std::string("cannot make the verifier's sockets: ") + std::strerror(errno);
        return false;
    }
    // Flushed before the fork, or output still buffered would be copied and could be written by
    // both processes.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start the verifier: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // With its own copies of the server's ends still open, the verifier would never see the
        // lanes hang up when the server goes.
        for (int fd : ours) close(fd);
        close(ready[0]);
        serve(contentDir, theirs, limits, ready[1]);
    }
    // Likewise the server drops the verifier's ends, so a read fails once the other side has ended
    // instead of waiting for good.
    for (int fd : theirs) close(fd);
    close(ready[1]);
    // Stored before the greeting is read, so the destructor also cleans up a verifier that failed
    // to load.
    pid_ = pid;
    lanes_ = ours;
    std::string hello;
    // Blocks until the content is loaded or the verifier has ended. An empty message means
    // success; any other text is the error.
    const bool heard = receiveMessage(ready[0], hello, 4096);
    close(ready[0]);
    if (!heard || !hello.empty()) {
        error = heard ? hello : "the verifier did not start";
        return false;
    }
    return true;
}

Verdict Verifier::verify(int lane, const std::string& recording) {
    // Refused here because serve() takes a message over this size as a lost connection and exits,
    // which would stop every lane.
    if (recording.size() > kMaxBodyBytes) {
        Verdict v;
        v.reason = "the recording is larger than 4 MiB";
        return v;
    }
    std::string m;
    if (lane < 0 || static_cast<size_t>(lane) >= lanes_.size() || !sendMessage(lanes_[static_cast<size_t>(lane)], recording) ||
        !receiveMessage(lanes_[static_cast<size_t>(lane)], m, 1 << 20)) {
        Verdict v;
        // Marks a failure of the verifier itself, as opposed to a verdict on the recording.
        v.unavailable = true;
        v.reason = "the verifier is not running";
        return v;
    }
    return decode(m);
}

}  // namespace board
