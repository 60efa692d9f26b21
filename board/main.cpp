// zundo-board: the climb board's server (docs/board.md).
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "board/BoardServer.h"
#include "board/Database.h"
#include "board/Verifier.h"

namespace {

// The defaults quoted here for --db, --content and --cpu-limit repeat values set at the top of
// main, so change both together.
constexpr const char* kUsage =
    "usage: zundo-board [options]\n"
    "  --db sqlite:FILE | postgresql://...   where the runs are kept (default sqlite:board.db);\n"
    "                       several servers may share one PostgreSQL database, SQLite takes one\n"
    "  --listen HOST:PORT   address to serve (default 127.0.0.1:8090; port 0 picks a free one)\n"
    "  --workers N          replays at once (default: the number of cores)\n"
    "  --content DIR        the game's content, as the game plays it (default content)\n"
    "  --cpu-limit S        CPU seconds one replay may take (default 60)\n"
    "  --rate N             runs a minute one client address may send (default 10, 0: no limit)\n"
    "  --static DIR         also serve DIR's files at / (the web build, beside /api/)\n"
    "  --help               this text\n";

// Returns the exit status 2, so main can refuse a setting and leave in one statement.
int fail(const std::string& line) {
    std::fprintf(stderr, "zundo-board: %s\n", line.c_str());
    return 2;
}

// Accepts a number only if it fills the whole of `s`: "60" passes, while "60s", an empty string
// and a value too large for T fail.
template <class T>
bool whole(std::string_view s, T& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

int signalPipe[2] = {-1, -1};

// Only writes a byte to the pipe, since little else is allowed inside a signal handler; the
// watcher thread does the actual stopping.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &c, 1);
}

}  // namespace

// Reads the options, forks the verifier, opens the database and binds the address, then serves
// until stopped. Locals are destroyed in reverse order, so the server goes before the database and
// verifier it was given.
int main(int argc, char** argv) {
    std::string db = "sqlite:board.db", content = "content";
    board::ServerOptions opt;
    // hardware_concurrency may return 0 when the count is unknown; max keeps at least one worker.
    opt.workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    double cpu = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Advances `i` past the value so the loop doesn't read it as an option. With no argument
        // left it yields an empty view, which every option below refuses.
        auto value = [&]() -> std::string_view { return i + 1 < argc ? std::string_view(argv[++i]) : std::string_view(); };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--db") {
            db = std::string(value());
            if (db.empty()) return fail("--db needs sqlite:FILE or postgresql://...");
        } else if (a == "--listen") {
            const std::string_view v = value();
            // The last colon splits the value, so "[::1]:8090" gives host "[::1]" and port 8090.
            const size_t colon = v.rfind(':');
            int port = -1;
            if (colon == std::string_view::npos || colon == 0 || !whole(v.substr(colon + 1), port) || port < 0 || port > 65535)
                return fail("--listen: '" + std::string(v) + "' is not HOST:PORT");
            opt.host = std::string(v.substr(0, colon));
            opt.port = port;
        } else if (a == "--workers") {
            const std::string_view v = value();
            if (!whole(v, opt.workers) || opt.workers < 1 || opt.workers > 256)
                return fail("--workers: '" + std::string(v) + "' is not a number from 1 to 256");
        } else if (a == "--content") {
            content = std::string(value());
            if (content.empty()) return fail("--content needs a folder");
        } else if (a == "--cpu-limit") {
            const std::string_view v = value();
            // Written as a negated range so that "nan", which from_chars parses, is refused too.
            if (!whole(v, cpu) || !(cpu >= 1 && cpu <= 3600)) return fail("--cpu-limit: '" + std::string(v) + "' is not 1 to 3600 seconds");
        } else if (a == "--rate") {
            const std::string_view v = value();
            if (!whole(v, opt.submitsPerMinute) || !(opt.submitsPerMinute >= 0 && opt.submitsPerMinute <= 1e6))
                return fail("--rate: '" + std::string(v) + "' is not a number of runs a minute");
            // The burst is two minutes' worth of runs, at least 1: a rate of 10 gives 20, a rate
            // of 0 gives 1.
            opt.submitBurst = std::max(1.0, 2 * opt.submitsPerMinute);
        } else if (a == "--static") {
            opt.staticDir = std::string(value());
            if (opt.staticDir.empty()) return fail("--static needs a folder");
        } else {
            return fail("unknown argument '" + std::string(a) + "' (see --help)");
        }
    }
    // Writing to a connection the client has closed now returns an error instead of killing the
    // process. The verifier forked below inherits this.
    signal(SIGPIPE, SIG_IGN);

    // The verifier is forked first, while this process has one thread.
    board::Verifier verifier;
    board::Verifier::Limits limits;
    limits.cpuSeconds = cpu;
    // The clock limit follows the CPU limit: 60 CPU seconds allow 180 on the clock.
    limits.wallSeconds = 3 * cpu;
    std::string error;
    // One lane per worker, so the worker count must be final by here.
    if (!verifier.start(content, opt.workers, limits, error)) return fail("verifier: " + error);

    std::unique_ptr<board::Database> database = board::openDatabase(db, error);
    if (!database) return fail(error);

    board::BoardServer server(*database, verifier, opt);
    if (!server.bind(error)) return fail(error);
    // SIGINT and SIGTERM stop the server: the replays under way are given back undecided. They
    // are watched before the address is told, so a stop asked as soon as it is known is heard.
    if (pipe(signalPipe) != 0) return fail("cannot watch signals");
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    std::thread watcher([&] {
        char c;
        while (read(signalPipe[0], &c, 1) < 0 && errno == EINTR) {
        }
        server.stop();
    });
    // Prints the server's own port, because opt.port may be 0.
    std::printf("zundo-board: serving http://%s:%d/ (%s, %d workers)\n", opt.host.c_str(), server.port(),
                database->kind().c_str(), opt.workers);
    // Without the flush, a reader on a pipe might not see the address while the server runs.
    std::fflush(stdout);
    server.run();
    // If run() returned without a signal, the watcher is still blocked in read; this byte wakes it
    // so that join can finish.
    onSignal(0);
    watcher.join();
    // Status 1 means the verifier was lost, as distinct from 2 for a failed start.
    return server.verifierLost() ? 1 : 0;
}
