// The board on PostgreSQL: several server processes on one database share the work. A worker
// takes a pending run with SELECT ... FOR UPDATE SKIP LOCKED inside a transaction that it holds
// while the replay runs and commits with the result: no other worker can take the same run
// meanwhile, and if the process dies, the database ends its transaction and the run is simply
// pending again for the next taker.
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>

#include "board/Database.h"

namespace board {

namespace {

// readRun() reads these by position, so the order here and the indexes there must change together.
// Day and reason are stored as NULL when empty and come back as "".
constexpr const char* kRunColumns =
    "id, name, status, COALESCE(day, ''), COALESCE(reason, ''), claimed, height, level, created_ms, verify_count";

RunRow readRun(const pqxx::row& r) {
    RunRow x;
    x.id = r[0].as<std::string>();
    x.name = r[1].as<std::string>();
    x.status = r[2].as<std::string>();
    x.day = r[3].as<std::string>();
    x.reason = r[4].as<std::string>();
    x.claimed = r[5].as<int>();
    // NULL until a result is written, and also after a replay that reached no height; the field
    // then stays empty.
    if (!r[6].is_null()) x.height = r[6].as<int>();
    x.level = r[7].as<int>();
    x.createdMs = r[8].as<long long>();
    x.verifyCount = r[9].as<int>();
    return x;
}

class PostgresDb;

// A connection of the pool, given back when done.
class Lease {
public:
    // Declare a Lease before the transaction that uses it: locals are destroyed in reverse, so the
    // transaction ends before the connection goes back to the pool.
    Lease(PostgresDb& db);
    ~Lease();
    pqxx::connection& operator*() { return *c_; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

private:
    PostgresDb& db_;
    std::unique_ptr<pqxx::connection> c_;
};

// The row lock taken by claim() lives as long as tx, so the job keeps a connection to itself for
// the whole replay instead of borrowing one through a Lease.
struct PostgresJob : Job {
    std::unique_ptr<pqxx::connection> conn;  // its own connection, holding the transaction
    std::unique_ptr<pqxx::work> tx;
    // The transaction is ended before its connection is destroyed, which libpqxx requires. After
    // finish() both are already empty and this does nothing.
    ~PostgresJob() override {
        tx.reset();  // not committed: rolled back, the run is pending again
    }
};

// Each call uses a connection of its own from the pool, so HTTP threads and workers can call in at
// the same time; the mutex guards only the list of idle connections.
class PostgresDb final : public Database {
public:
    bool open(const std::string& url, std::string& error) {
        url_ = url;
        try {
            auto c = std::make_unique<pqxx::connection>(url_);
            pqxx::work w(*c);
            // Several servers may start at once: one sets the table up at a time.
            w.exec("SELECT pg_advisory_xact_lock(2584425)");
            // The unique pair makes a repeated submission the same run, while the same recording
            // with another claimed height is a separate one.
            w.exec(
                "CREATE TABLE IF NOT EXISTS runs ("
                " id TEXT PRIMARY KEY, rec_hash TEXT NOT NULL, name TEXT NOT NULL, claimed INTEGER NOT NULL,"
                " recording TEXT NOT NULL, seed TEXT NOT NULL, day TEXT, level INTEGER NOT NULL,"
                " status TEXT NOT NULL DEFAULT 'pending', height INTEGER, reason TEXT,"
                " created_ms BIGINT NOT NULL, verified_ms BIGINT, verify_count INTEGER NOT NULL DEFAULT 0,"
                " UNIQUE (rec_hash, claimed))");
            // A partial index: it holds only pending rows, so finding the oldest stays quick
            // however many decided runs pile up.
            w.exec("CREATE INDEX IF NOT EXISTS runs_pending ON runs (created_ms) WHERE status = 'pending'");
            w.exec("CREATE INDEX IF NOT EXISTS runs_board ON runs (day, name, height) WHERE status = 'verified'");
            w.exec("CREATE INDEX IF NOT EXISTS runs_recording ON runs (rec_hash)");
            w.commit();
            give(std::move(c));
        } catch (const std::exception& e) {
            error = std::string("cannot use the PostgreSQL database: ") + firstLine(e.what());
            return false;
        }
        return true;
    }

    // Insert and read share one transaction. When two servers send the same run at once, the
    // unique pair lets one insert through and the other finds the conflict.
    RunRow submit(const NewRun& run, bool& isNew) override {
        Lease c(*this);
        pqxx::work w(*c);
        const pqxx::result ins = w.exec_params(
            "INSERT INTO runs (id, rec_hash, name, claimed, recording, seed, day, level, created_ms)"
            " VALUES ($1, $2, $3, $4, $5, $6, NULLIF($7, ''), $8, $9) ON CONFLICT (rec_hash, claimed) DO NOTHING",
            run.id, run.recHash, run.name, run.claimed, run.recording, run.seed, run.day, run.level, run.createdMs);
        isNew = ins.affected_rows() == 1;
        // A conflicting insert returns no row, so the run is looked up by its unique pair, which
        // finds the new row or the earlier one alike.
        const pqxx::result r = w.exec_params(
            std::string("SELECT ") + kRunColumns + " FROM runs WHERE rec_hash = $1 AND claimed = $2", run.recHash,
            run.claimed);
        w.commit();
        if (r.empty()) throw std::runtime_error("the run just stored is not there");
        return readRun(r[0]);
    }

    std::optional<RunRow> find(const std::string& id) override {
        Lease c(*this);
        pqxx::read_transaction w(*c);
        const pqxx::result r = w.exec_params(std::string("SELECT ") + kRunColumns + " FROM runs WHERE id = $1", id);
        if (r.empty()) return std::nullopt;
        return readRun(r[0]);
    }

    std::vector<BoardRow> board(const std::string& day, int limit) override {
        Lease c(*this);
        pqxx::read_transaction w(*c);
        // DISTINCT ON keeps the first row per name in the inner order, which is the highest, then
        // the earliest. RANK() gives equal heights the same number and skips after them: 50, 40,
        // 40, 30 rank 1, 2, 2, 4. An empty day turns the day filter off.
        const pqxx::result r = w.exec_params(
            "SELECT name, height, level, created_ms, RANK() OVER (ORDER BY height DESC) FROM ("
            " SELECT DISTINCT ON (name) name, height, level, created_ms FROM runs"
            " WHERE status = 'verified' AND ($1 = '' OR day = $1) ORDER BY name, height DESC, created_ms, id) best"
            " ORDER BY height DESC, created_ms LIMIT $2",
            day, limit);
        std::vector<BoardRow> out;
        for (const pqxx::row& row : r) {
            BoardRow b;
            b.name = row[0].as<std::string>();
            b.height = row[1].as<int>();
            b.level = row[2].as<int>();
            b.atMs = row[3].as<long long>();
            b.rank = row[4].as<int>();
            out.push_back(std::move(b));
        }
        return out;
    }

    int rankOf(const std::string& day, int height, const std::string& name) override {
        Lease c(*this);
        pqxx::read_transaction w(*c);
        // The player's own runs are left out, so a better climb of theirs does not push this one
        // down. If A's best is 50 and B's is 40, a run of 30 by B ranks 1 + 1 = 2.
        const pqxx::result r = w.exec_params(
            "SELECT COUNT(*) FROM (SELECT name FROM runs WHERE status = 'verified' AND ($1 = '' OR day = $1)"
            " AND name <> $3 GROUP BY name HAVING MAX(height) > $2) better",
            day, height, name);
        return 1 + r[0][0].as<int>();
    }

    bool knownReplay(const std::string& recHash, std::optional<int>& height, std::string& reason) override {
        Lease c(*this);
        pqxx::read_transaction w(*c);
        // Several decided rows can share a recording under different claims. Any of them will do
        // for the height, as it comes from the replay and not from the claim.
        const pqxx::result r = w.exec_params(
            "SELECT height, COALESCE(reason, '') FROM runs WHERE rec_hash = $1 AND status <> 'pending' LIMIT 1", recHash);
        if (r.empty()) return false;
        height.reset();
        if (!r[0][0].is_null()) height = r[0][0].as<int>();
        reason = r[0][1].as<std::string>();
        return true;
    }

    // On success the returned job holds an open transaction with the row locked. The caller either
    // passes it to finish() or destroys it, which makes the run available again.
    std::unique_ptr<Job> claim() override {
        auto job = std::make_unique<PostgresJob>();
        job->conn = take();
        try {
            job->tx = std::make_unique<pqxx::work>(*job->conn);
            // SKIP LOCKED passes over rows other workers hold instead of waiting for them, so
            // several workers get different runs, oldest first.
            const pqxx::result r = job->tx->exec(
                "SELECT id, rec_hash, recording, claimed FROM runs WHERE status = 'pending'"
                " ORDER BY created_ms LIMIT 1 FOR UPDATE SKIP LOCKED");
            if (r.empty()) {
                // The transaction must be over before the connection is put back, or the next user
                // could not begin one on it.
                job->tx.reset();
                give(std::move(job->conn));
                return nullptr;
            }
            job->id = r[0][0].as<std::string>();
            job->recHash = r[0][1].as<std::string>();
            job->recording = r[0][2].as<std::string>();
            job->claimed = r[0][3].as<int>();
        } catch (...) {
            job->tx.reset();
            job->conn.reset();  // a broken connection is not given back
            throw;
        }
        return job;
    }

    // The job must come from this class's claim() and can be finished once, since its transaction
    // and connection are given up here. If the update or commit throws, they stay with the job and
    // its destructor cleans up.
    bool finish(Job& j, bool verified, std::optional<int> height, const std::string& reason, long long nowMs) override {
        auto& job = static_cast<PostgresJob&>(j);
        // Empty strings stand for a missing height or reason and are turned into NULL. The status
        // test keeps a decided run from being written a second time.
        const pqxx::result r = job.tx->exec_params(
            "UPDATE runs SET status = $2, height = NULLIF($3, '')::INTEGER, reason = NULLIF($4, ''), verified_ms = $5,"
            " verify_count = verify_count + 1 WHERE id = $1 AND status = 'pending'",
            job.id, std::string(verified ? "verified" : "rejected"), height ? std::to_string(*height) : std::string(),
            reason, nowMs);
        job.tx->commit();
        job.tx.reset();
        give(std::move(job.conn));
        // The result keeps its own data, so the row count can still be read after the commit.
        return r.affected_rows() == 1;
    }

    Counts counts() override {
        Lease c(*this);
        pqxx::read_transaction w(*c);
        // On an empty table SUM and MAX are NULL, which COALESCE turns into 0.
        const pqxx::result r = w.exec(
            "SELECT COUNT(*) FILTER (WHERE status = 'pending'), COUNT(*) FILTER (WHERE status = 'verified'),"
            " COUNT(*) FILTER (WHERE status = 'rejected'), COALESCE(SUM(verify_count), 0), COALESCE(MAX(verify_count), 0)"
            " FROM runs");
        return {r[0][0].as<long long>(), r[0][1].as<long long>(), r[0][2].as<long long>(), r[0][3].as<long long>(),
                r[0][4].as<long long>()};
    }

    std::string kind() const override { return "postgresql"; }

    // The pool: idle connections, opened as needed.
    std::unique_ptr<pqxx::connection> take() {
        {
            std::lock_guard<std::mutex> g(m_);
            if (!idle_.empty()) {
                auto c = std::move(idle_.back());
                idle_.pop_back();
                return c;
            }
        }
        // Connecting can be slow, so it happens after the lock is released and others can still
        // take or return connections.
        return std::make_unique<pqxx::connection>(url_);
    }
    void give(std::unique_ptr<pqxx::connection> c) {
        // A closed connection is dropped here; take() opens a new one when the list is empty.
        if (!c || !c->is_open()) return;
        std::lock_guard<std::mutex> g(m_);
        idle_.push_back(std::move(c));
    }

    static std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

private:
    std::string url_;
    std::mutex m_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

Lease::Lease(PostgresDb& db) : db_(db), c_(db.take()) {}
Lease::~Lease() {
    // While an exception is passing through, the connection may be broken, so it is not returned
    // and c_ closes it instead.
    if (std::uncaught_exceptions() == 0) db_.give(std::move(c_));
}

}  // namespace

// The table is set up before the database is handed out, so callers never get one whose schema
// failed.
std::unique_ptr<Database> openPostgres(const std::string& url, std::string& error) {
    auto db = std::make_unique<PostgresDb>();
    if (!db->open(url, error)) return nullptr;
    return db;
}

}  // namespace board
