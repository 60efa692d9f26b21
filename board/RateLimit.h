#pragma once
// Requests per client address: a bucket of `burst` tokens per address, refilled at `perMinute`
// a minute; a request takes one or is refused (429). perMinute 0 lets everything through.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

class RateLimit {
public:
    RateLimit(double perMinute, double burst) : rate_(perMinute / 60.0), burst_(burst) {}

    // True when `address` may go on; otherwise `retryAfter` is the seconds until it may.
    bool take(const std::string& address, int& retryAfter) {
        if (rate_ <= 0) return true;
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        std::lock_guard<std::mutex> g(m_);
        if (buckets_.size() > 100000) forgetFull(now);
        auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
        Bucket& b = it->second;
        if (!fresh) {
            b.tokens = std::min(burst_, b.tokens + (now - b.at) * rate_);
            b.at = now;
        }
        if (b.tokens >= 1) {
            b.tokens -= 1;
            return true;
        }
        retryAfter = static_cast<int>((1 - b.tokens) / rate_) + 1;
        return false;
    }

private:
    struct Bucket {
        double tokens, at;
    };
    // Addresses whose bucket has filled up again need no record.
    void forgetFull(double now) {
        for (auto it = buckets_.begin(); it != buckets_.end();)
            it = it->second.tokens + (now - it->second.at) * rate_ >= burst_ ? buckets_.erase(it) : std::next(it);
    }
    double rate_, burst_;
    std::mutex m_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace board
