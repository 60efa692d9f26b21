// The board on SQLite: one connection behind a lock, write-ahead log. One server process per
// database file (a lock file beside it keeps a second one out); its workers take jobs from the
// table and keep the ones in hand in memory, so a killed process's jobs are simply pending again
// when it restarts.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>

#include "board/Database.h"

namespace board {

namespace {

// Owns one prepared statement for its lifetime, so an exception halfway through a query still
// finalizes it. Bind positions count from 1, result columns from 0, as SQLite has it.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        // SQLite keeps its own copy of the SQL, so callers may pass the c_str() of a temporary. A
        // failed prepare leaves s_ null, so nothing is left to finalize when the constructor
        // throws.
        if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(s_); }
    Statement& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; finish() binds a temporary that is
        // gone before step() runs.
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, long long v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Statement& bindNull(int i) {
        sqlite3_bind_null(s_, i);
        return *this;
    }
    // True means a row is ready to read, false that the statement has finished, which is the
    // normal result of an INSERT or UPDATE. Anything else, a busy timeout included, becomes an
    // exception.
    bool step() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(s_)));
    }
    std::string text(int c) const {
        const unsigned char* t = sqlite3_column_text(s_, c);
        // A null column reads as "", so callers that must tell the two apart ask null() first. The
        // byte count is taken after the text call, because that call may convert the value.
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s_, c))) : "";
    }
    long long integer(int c) const { return sqlite3_column_int64(s_, c); }
    bool null(int c) const { return sqlite3_column_type(s_, c) == SQLITE_NULL; }

private:
    sqlite3_stmt* s_ = nullptr;
};

// readRun() picks these columns by position, so a change of order here needs the same change
// there.
constexpr const char* kRunColumns = "id, name, status, day, reason, claimed, height, level, created_ms, verify_count";

RunRow readRun(const Statement& s) {
    RunRow r;
    r.id = s.text(0);
    r.name = s.text(1);
    r.status = s.text(2);
    r.day = s.text(3);
    r.reason = s.text(4);
    r.claimed = static_cast<int>(s.integer(5));
    // integer() would turn null into 0, which is also a possible height, so a null column leaves
    // the field as RunRow sets it up.
    if (!s.null(6)) r.height = static_cast<int>(s.integer(6));
    r.level = static_cast<int>(s.integer(7));
    r.createdMs = s.integer(8);
    r.verifyCount = static_cast<int>(s.integer(9));
    return r;
}

class SqliteDb;

// A claimed run. Destroying it gives its id back to the owner, so the database must outlive the
// jobs it hands out.
struct SqliteJob : Job {
    SqliteDb* owner = nullptr;
    ~SqliteJob() override;
};

class SqliteDb final : public Database {
public:
    // The lock file is closed last, so this process doesn't give up its claim on the database
    // while the connection is still open. The checks allow for an open() that stopped early.
    ~SqliteDb() override {
        if (db_) sqlite3_close(db_);
        if (lock_ >= 0) close(lock_);
    }

    // Takes the lock before touching the database. On failure, whatever is already open stays in
    // the members for the destructor to close.
    bool open(const std::string& file, std::string& error) {
        lock_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock_ < 0) {
            error = "cannot open " + file + ".lock: " + std::strerror(errno);
            return false;
        }
        // LOCK_NB fails at once instead of waiting. The lock belongs to the open descriptor, not
        // to the file's existence, so a .lock file left behind by a killed process doesn't block
        // the next start.
        if (flock(lock_, LOCK_EX | LOCK_NB) != 0) {
            error = file + " is in use by another zundo-board (SQLite takes one server; use PostgreSQL for more)";
            return false;
        }
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            error = "cannot open " + file + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
            return false;
        }
        // Another process, such as a database shell, may hold SQLite's own lock for a moment;
        // statements wait up to 5 seconds for it before they fail.
        sqlite3_busy_timeout(db_, 5000);
        // Run on every start. IF NOT EXISTS leaves an existing table as it is, so editing a column
        // here doesn't change databases already made. The UNIQUE pair lets one recording stand
        // once per claimed height: claims of 120 and 130 make two rows, a second claim of 120
        // makes none.
        const char* schema =
            "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=NORMAL;"
            "CREATE TABLE IF NOT EXISTS runs ("
            " id TEXT PRIMARY KEY, rec_hash TEXT NOT NULL, name TEXT NOT NULL, claimed INTEGER NOT NULL,"
            " recording TEXT NOT NULL, seed TEXT NOT NULL, day TEXT, level INTEGER NOT NULL,"
            " status TEXT NOT NULL DEFAULT 'pending', height INTEGER, reason TEXT,"
            " created_ms INTEGER NOT NULL, verified_ms INTEGER, verify_count INTEGER NOT NULL DEFAULT 0,"
            " UNIQUE (rec_hash, claimed));"
            "CREATE INDEX IF NOT EXISTS runs_pending ON runs (status, created_ms);"
            "CREATE INDEX IF NOT EXISTS runs_board ON runs (status, day, name, height);"
            "CREATE INDEX IF NOT EXISTS runs_recording ON runs (rec_hash);";
        char* msg = nullptr;
        if (sqlite3_exec(db_, schema, nullptr, nullptr, &msg) != SQLITE_OK) {
            error = "cannot set up " + file + ": " + (msg ? msg : "?");
            sqlite3_free(msg);
            return false;
        }
        return true;
    }

    // Inserts, then reads back whichever row holds this recording and claim. For a duplicate that
    // is the earlier row, so the returned id can differ from run.id.
    RunRow submit(const NewRun& run, bool& isNew) override {
        std::lock_guard<std::mutex> g(m_);
        Statement ins(db_,
                      "INSERT INTO runs (id, rec_hash, name, claimed, recording, seed, day, level, created_ms)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (rec_hash, claimed) DO NOTHING");
        ins.bind(1, run.id).bind(2, run.recHash).bind(3, run.name).bind(4, static_cast<long long>(run.claimed));
        ins.bind(5, run.recording).bind(6, run.seed);
        // An empty day is stored as null, which no day = ?1 matches; such a run counts only when
        // the board is asked for without a day.
        if (run.day.empty()) ins.bindNull(7);
        else ins.bind(7, run.day);
        ins.bind(8, static_cast<long long>(run.level)).bind(9, run.createdMs);
        ins.step();
        // The count is 0 when the conflict clause skipped the insert. It belongs to the
        // connection's latest write, so m_ must stay held from the insert to here.
        isNew = sqlite3_changes(db_) == 1;
        Statement q(db_, (std::string("SELECT ") + kRunColumns + " FROM runs WHERE rec_hash = ?1 AND claimed = ?2").c_str());
        q.bind(1, run.recHash).bind(2, static_cast<long long>(run.claimed));
        if (!q.step()) throw std::runtime_error("the run just stored is not there");
        return readRun(q);
    }

    std::optional<RunRow> find(const std::string& id) override {
        std::lock_guard<std::mutex> g(m_);
        Statement q(db_, (std::string("SELECT ") + kRunColumns + " FROM runs WHERE id = ?1").c_str());
        q.bind(1, id);
        if (!q.step()) return std::nullopt;
        return readRun(q);
    }

    std::vector<BoardRow> board(const std::string& day, int limit) override {
        std::lock_guard<std::mutex> g(m_);
        // The inner query numbers each name's verified runs from the best down, the earlier run
        // winning a tie, and k = 1 keeps one per name. RANK leaves gaps after ties: heights 50,
        // 40, 40, 30 rank 1, 2, 2, 4. A null ?1 takes in every day.
        Statement q(db_,
                    "SELECT name, height, level, created_ms, RANK() OVER (ORDER BY height DESC) FROM ("
                    " SELECT name, height, level, created_ms,"
                    "  ROW_NUMBER() OVER (PARTITION BY name ORDER BY height DESC, created_ms, id) AS k"
                    " FROM runs WHERE status = 'verified' AND (?1 IS NULL OR day = ?1))"
                    " WHERE k = 1 ORDER BY height DESC, created_ms LIMIT ?2");
        if (day.empty()) q.bindNull(1);
        else q.bind(1, day);
        q.bind(2, static_cast<long long>(limit));
        std::vector<BoardRow> out;
        while (q.step()) {
            BoardRow b;
            b.name = q.text(0);
            b.height = static_cast<int>(q.integer(1));
            b.level = static_cast<int>(q.integer(2));
            b.atMs = q.integer(3);
            b.rank = static_cast<int>(q.integer(4));
            out.push_back(std::move(b));
        }
        return out;
    }

    int rankOf(const std::string& day, int height, const std::string& name) override {
        std::lock_guard<std::mutex> g(m_);
        // Counts the other names whose best is strictly higher, which agrees with RANK in board():
        // 40 against 50, 40 and 30 gives 1 + 1 = 2. Leaving out the player's own name keeps a
        // better run of theirs from pushing this one down.
        Statement q(db_,
                    "SELECT COUNT(*) FROM (SELECT name FROM runs WHERE status = 'verified' AND (?1 IS NULL OR day = ?1)"
                    " AND name <> ?3 GROUP BY name HAVING MAX(height) > ?2)");
        if (day.empty()) q.bindNull(1);
        else q.bind(1, day);
        q.bind(2, static_cast<long long>(height)).bind(3, name);
        q.step();
        return 1 + static_cast<int>(q.integer(0));
    }

    bool knownReplay(const std::string& recHash, std::optional<int>& height, std::string& reason) override {
        std::lock_guard<std::mutex> g(m_);
        return knownReplayLocked(recHash, height, reason);
    }

    // Picks the oldest pending run that isn't in hand, or returns null when there is none. The row
    // keeps its pending status; only inHand_ stops a second worker from getting it.
    std::unique_ptr<Job> claim() override {
        std::lock_guard<std::mutex> g(m_);
        std::string sql = "SELECT id, rec_hash, recording, claimed FROM runs WHERE status = 'pending'";
        if (!inHand_.empty()) {
            sql += " AND id NOT IN (";
            // One placeholder per id: two ids in hand give "NOT IN (?, ?)". The loop below binds
            // them in the same number.
            for (size_t k = 0; k < inHand_.size(); ++k) sql += k ? ", ?" : "?";
            sql += ")";
        }
        sql += " ORDER BY created_ms, id LIMIT 1";
        Statement q(db_, sql.c_str());
        int i = 1;
        for (const std::string& id : inHand_) q.bind(i++, id);
        if (!q.step()) return nullptr;
        auto job = std::make_unique<SqliteJob>();
        job->owner = this;
        job->id = q.text(0);
        job->recHash = q.text(1);
        job->recording = q.text(2);
        job->claimed = static_cast<int>(q.integer(3));
        inHand_.insert(job->id);
        return job;
    }

    bool finish(Job& job, bool verified, std::optional<int> height, const std::string& reason, long long nowMs) override {
        std::lock_guard<std::mutex> g(m_);
        // The pending condition lets only the first verdict count: a second finish() for the same
        // run changes no row and returns false.
        Statement u(db_,
                    "UPDATE runs SET status = ?2, height = ?3, reason = ?4, verified_ms = ?5,"
                    " verify_count = verify_count + 1 WHERE id = ?1 AND status = 'pending'");
        u.bind(1, job.id).bind(2, std::string(verified ? "verified" : "rejected"));
        if (height) u.bind(3, static_cast<long long>(*height));
        else u.bindNull(3);
        if (reason.empty()) u.bindNull(4);
        else u.bind(4, reason);
        u.bind(5, nowMs);
        u.step();
        const bool wrote = sqlite3_changes(db_) == 1;
        // If the update throws, this is not reached; the id then stays in hand until the job is
        // destroyed, and the run can be claimed again.
        inHand_.erase(job.id);
        return wrote;
    }

    Counts counts() override {
        std::lock_guard<std::mutex> g(m_);
        // A comparison is 0 or 1 in SQLite, so SUM counts the matches. Over an empty table SUM and
        // MAX give null, which COALESCE turns into 0.
        Statement q(db_,
                    "SELECT COALESCE(SUM(status = 'pending'), 0), COALESCE(SUM(status = 'verified'), 0),"
                    " COALESCE(SUM(status = 'rejected'), 0), COALESCE(SUM(verify_count), 0),"
                    " COALESCE(MAX(verify_count), 0) FROM runs");
        q.step();
        return {q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.integer(4)};
    }

    std::string kind() const override { return "sqlite"; }

    // Called from the job's destructor, also after finish(), when erasing the absent id does
    // nothing. It takes m_, so no job may be destroyed by a thread that already holds it.
    void release(const std::string& id) {
        std::lock_guard<std::mutex> g(m_);
        inHand_.erase(id);
    }

private:
    // The caller must hold m_, which is not recursive. Finds a judged run of the same recording
    // whose result can be reused: one with a height, or with a reason that doesn't begin with
    // "claims ". A row with neither height nor reason is passed over too, as NOT LIKE on null is
    // not true. The outputs are untouched when it returns false.
    bool knownReplayLocked(const std::string& recHash, std::optional<int>& height, std::string& reason) {
        Statement q(db_,
                    "SELECT height, reason FROM runs WHERE rec_hash = ?1 AND status <> 'pending'"
                    " AND (height IS NOT NULL OR reason NOT LIKE 'claims %') LIMIT 1");
        q.bind(1, recHash);
        if (!q.step()) return false;
        height.reset();
        if (!q.null(0)) height = static_cast<int>(q.integer(0));
        reason = q.text(1);
        return true;
    }

    sqlite3* db_ = nullptr;
    int lock_ = -1;
    std::mutex m_;
    // Guarded by m_. An id enters in claim() and leaves in finish() or release().
    std::set<std::string> inHand_;
};

// Defined after SqliteDb because release() needs the complete class.
SqliteJob::~SqliteJob() {
    if (owner) owner->release(id);
}

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& file, std::string& error) {
    auto db = std::make_unique<SqliteDb>();
    // On failure the half-opened object is destroyed here, which closes what it had opened.
    if (!db->open(file, error)) return nullptr;
    return db;
}

}  // namespace board
