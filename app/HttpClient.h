#pragma once
// The board client's HTTP: plain http://, one request a connection (Connection: close), on the
// system's sockets and zlib. A full HTTP library would load TLS and compression libraries at
// every start of the game, board or not (docs/performance.md); the board speaks JSON over
// http:// only (a host that wants TLS puts a proxy in front, docs/board.md).
#include <string>

namespace http {

struct Reply {
    int status = 0;    // the status line's code
    std::string body;  // de-chunked; never more than kMaxBody bytes
};

constexpr size_t kMaxBody = 8u << 20;  // a reply longer than this is refused (a broken or hostile server)

struct Timeouts {
    int connectMs = 5000;  // to open the connection (every address the name resolves to shares it)
    int ioMs = 10000;      // the longest wait for the server to take or send one more byte
};

// Splits "http://host[:port][/path]" into its host, port (80 when absent) and path prefix (no
// trailing slash). An IPv6 address goes in brackets. False for anything else.
bool splitUrl(const std::string& url, std::string& host, int& port, std::string& prefix);

// Sends `method path` with `body` (as application/json, gzip-packed when `gzipBody`; none for an
// empty GET) and reads the whole reply. False when no complete reply came: the name did not
// resolve, the connection was refused or timed out, the reply was cut short, malformed, packed
// or too long. `why` then says which, for logs and tests.
bool request(const std::string& host, int port, const std::string& method, const std::string& path,
             const std::string& body, bool gzipBody, const Timeouts& t, Reply& out, std::string* why = nullptr);

}  // namespace http
