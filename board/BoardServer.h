#pragma once
// The board's HTTP service and its verification workers (docs/board.md):
//   POST /api/runs            a climb's recording and claimed height -> 202 {"id", "status"}
//   GET  /api/runs/ID         {"status", "height", "rank", "day", "reason"}
//   GET  /api/board?day&limit the best verified run per name
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/Database.h"
#include "board/RateLimit.h"
#include "board/Verifier.h"

namespace httplib {
class Server;
}

namespace board {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8090;                // 0: any free port
    int workers = 2;                // verification workers (replays at once)
    int httpThreads = 16;
    double submitsPerMinute = 10;   // per client address (0: no limit)
    double submitBurst = 20;
    double readsPerMinute = 600;
    double readBurst = 120;
    std::string staticDir;          // also serve these files at / (the web page), "" for none
};

class BoardServer {
public:
    BoardServer(Database& db, Verifier& verifier, ServerOptions options);
    ~BoardServer();
    // Binds the address; false with the reason. The port in use is port().
    bool bind(std::string& error);
    int port() const { return port_; }
    void run();   // serves until stop()
    void stop();  // from any thread or a signal's watcher
    bool verifierLost() const { return verifierLost_; }  // it stopped because its verifier is gone

private:
    void work(int lane);
    void wake();
    std::string boardJson(const std::string& day, int limit);

    Database& db_;
    Verifier& verifier_;
    ServerOptions opt_;
    std::unique_ptr<httplib::Server> http_;
    int port_ = 0;
    RateLimit submits_, reads_;
    std::vector<std::thread> workers_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> runStarted_{false}, listenEnded_{false};  // run() has begun; its listening is over
    std::atomic<bool> verifierLost_{false};
    std::mutex wakeM_;
    std::condition_variable wakeCv_;
    long wakes_ = 0;
    // GET /api/board answers, kept for a second (a board changes slowly; a busy one is read often).
    std::mutex cacheM_;
    struct Cached {
        std::string key, body;
        double at;
    };
    std::vector<Cached> cache_;
};

}  // namespace board
