#pragma once
// Where the board keeps its runs: SQLite (one server process on one machine) or PostgreSQL
// (several server processes share the database and the work). A run is stored before its
// submission is answered, and its verification is a job in the same table, so a server
// killed at any moment loses no accepted submission, and a run's result is written exactly
// once (only while it is still pending). Every statement is parameterised.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace board {

// A run as submitted.
struct NewRun {
    std::string id;         // 32 hex digits, random
    std::string recHash;    // SHA-256 of the recording, hex
    std::string name;
    int claimed = 0;        // the height the client says it reached
    std::string recording;
    std::string seed;       // the recording's seed, decimal
    std::string day;        // the daily climb's date it starts from, "" for none
    int level = 1;          // the player's level when the climb began
    long long createdMs = 0;
};

struct RunRow {
    std::string id, name, status, day, reason;  // status: pending, verified or rejected
    int claimed = 0;
    std::optional<int> height;  // the replay's height (set once verified or rejected after a replay)
    int level = 1;
    long long createdMs = 0;
    int verifyCount = 0;    // results written (1 once decided)
};

struct BoardRow {
    int rank = 0;
    std::string name;
    int height = 0, level = 1;
    long long atMs = 0;
};

// A pending run taken for verification. The database keeps it from every other taker until
// finish() or until the taker is gone (a killed process gives its jobs back).
struct Job {
    virtual ~Job() = default;
    std::string id, recHash, recording;
    int claimed = 0;
};

struct Counts {
    long long pending = 0, verified = 0, rejected = 0;
    long long results = 0;      // verification results written, over all runs
    long long mostResults = 0;  // the most written for one run
};

class Database {
public:
    virtual ~Database() = default;
    // Stores `run`, or finds the run already stored with the same recording and claim (then
    // `isNew` is false). The run as stored.
    virtual RunRow submit(const NewRun& run, bool& isNew) = 0;
    virtual std::optional<RunRow> find(const std::string& id) = 0;
    // Best verified run per name, best first (ties: the earlier first); day "" for all time.
    virtual std::vector<BoardRow> board(const std::string& day, int limit) = 0;
    // 1 + the names other than `name` whose best verified height on that board is above `height`.
    virtual int rankOf(const std::string& day, int height, const std::string& name) = 0;
    // A replay already made of this recording: its height (or none) and reason.
    virtual bool knownReplay(const std::string& recHash, std::optional<int>& height, std::string& reason) = 0;
    // The oldest pending run nobody else holds, or null.
    virtual std::unique_ptr<Job> claim() = 0;
    // Writes the result, if the run is still pending; false if someone else had written it.
    virtual bool finish(Job& job, bool verified, std::optional<int> height, const std::string& reason,
                        long long nowMs) = 0;
    virtual Counts counts() = 0;
    virtual std::string kind() const = 0;  // "sqlite" or "postgresql"
};

// "sqlite:FILE" or "postgresql://..." (also "postgres://"). Null with the reason.
std::unique_ptr<Database> openDatabase(const std::string& url, std::string& error);

}  // namespace board
