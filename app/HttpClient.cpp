/*
 * Carries one HTTP/1.1 exchange over a non-blocking socket. request() builds the whole message,
 * has connectTo() open the socket, sends, gathers the raw reply in one string and only then checks
 * the status line, headers and body, which dechunk() reassembles when it came in chunks. Sockets
 * are waited on in waitFor(), so a silent server costs a bounded time; the name lookup has no such
 * limit. Failures travel as false plus a text through fail(), and nothing is kept between calls.
 * splitUrl() stands apart and yields the host and port that request() takes.
 */
#include "app/HttpClient.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace http {
namespace {

using Clock = std::chrono::steady_clock;

// Returns false whatever it is given, so a caller can set the reason and leave in one statement; a
// null `why` drops the text.
bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// Owns one descriptor, so each early return or `continue` closes the socket. It is still copyable
// by the language's rules, and a copy would close the same descriptor twice: pass it by reference.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// Waits for `events` on fd until `deadline`; false on timeout or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // Worked out anew on each turn, so a wait broken by a signal resumes with the time left,
        // not the full time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, static_cast<int>(left));
        // Error and hang-up events count as ready too; the caller learns the real outcome from its
        // next socket call.
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Tries the resolved addresses in order until one connects, and hands that socket over in `out`.
// When none does, `why` tells of the last failure noted.
bool connectTo(const std::string& host, int port, int timeoutMs, Fd& out, std::string* why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int e = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); e != 0)
        return fail(why, "cannot resolve " + host + ": " + gai_strerror(e));
    // The clock starts after the lookup, and one deadline covers the addresses together: if the
    // first uses up all 5000 ms, a later one that does not connect at once times out immediately.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string last = "no address for " + host;
    for (addrinfo* a = found; a; a = a->ai_next) {
        Fd s;
        s.fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (s.fd < 0) continue;
        if (connect(s.fd, a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                last = std::string("cannot connect: ") + std::strerror(errno);
                continue;
            }
            if (!waitFor(s.fd, POLLOUT, deadline)) {
                last = "connecting timed out";
                continue;
            }
            // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
            int err = 0;
            socklen_t len = sizeof err;
            if (getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
                last = std::string("cannot connect: ") + std::strerror(err ? err : errno);
                continue;
            }
        }
        out.fd = s.fd;
        // Ownership has moved to `out`; without this reset, `s` would close the connected socket
        // on return.
        s.fd = -1;
        freeaddrinfo(found);
        return true;
    }
    freeaddrinfo(found);
    return fail(why, last);
}

bool gzip(const std::string& in, std::string& out) {
    z_stream z{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip wrapper instead of its own,
    // matching the Content-Encoding header that request() sends.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // Room for the worst case, so that a single deflate() call can finish the stream.
    out.resize(deflateBound(&z, in.size()) + 32);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    // Cuts the buffer to the bytes really written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return r == Z_STREAM_END;
}

// Changes ASCII letters only and keeps the length, so positions found in the lowered header also
// hold in the raw reply.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// A chunked body, whole: false when it is malformed, cut short or longer than kMaxBody.
bool dechunk(const std::string& raw, size_t pos, std::string& body) {
    body.clear();
    for (;;) {
        // For "5\r\nhello\r\n0\r\n" at pos 0, the size line ends at 1, pos moves to 3, five bytes
        // are appended, pos becomes 10, and the "0" line ends the body.
        const size_t eol = raw.find("\r\n", pos);
        if (eol == std::string::npos) return false;
        // A chunk extension after ';' is ignored, but a ';' beyond this line belongs to later
        // data.
        size_t end = raw.find(';', pos);
        if (end == std::string::npos || end > eol) end = eol;
        const std::string hex = trim(raw.substr(pos, end - pos));
        size_t size = 0;
        // Eight hex digits stay below 2^32, so the sum cannot overflow a 64-bit size_t.
        if (hex.empty() || hex.size() > 8) return false;
        for (char c : hex) {
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            size = size * 16 + static_cast<size_t>(d);
        }
        pos = eol + 2;
        if (size == 0) return true;  // trailers, if any, are not read
        if (body.size() + size > kMaxBody || raw.size() < pos + size + 2 || raw.compare(pos + size, 2, "\r\n") != 0) return false;
        body.append(raw, pos, size);
        pos += size + 2;
    }
}

}  // namespace

bool splitUrl(const std::string& url, std::string& host, int& port, std::string& prefix) {
    if (url.rfind("http://", 0) != 0) return false;
    const size_t slash = url.find('/', 7);
    const std::string authority = url.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
    prefix = slash == std::string::npos ? "" : url.substr(slash);
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    if (authority.empty() || authority.find_first_of("@?# ") != std::string::npos) return false;
    std::string portText;
    if (authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos || close == 1) return false;
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            portText = authority.substr(close + 2);
            if (portText.empty()) return false;
        }
    } else {
        // An IPv6 address without brackets fails here: "::1" leaves an empty host, and "fe80::1"
        // leaves ":1" as the port.
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) return false;
        }
        if (host.empty()) return false;
    }
    port = 80;
    if (!portText.empty()) {
        // At most five digits, so std::stoi can neither throw nor overflow before the range check.
        if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return false;
        port = std::stoi(portText);
        if (port < 1 || port > 65535) return false;
    }
    return true;
}

bool request(const std::string& host, int port, const std::string& method, const std::string& path,
             const std::string& body, bool gzipBody, const Timeouts& t, Reply& out, std::string* why) {
    // Clears what an earlier call left. A failure after the status line is parsed can still leave
    // a status behind, so the return value decides, not `status`.
    out = Reply{};
    std::string payload = body;
    if (gzipBody && !body.empty() && !gzip(body, payload)) return fail(why, "cannot pack the body");
    // splitUrl() strips the brackets from an IPv6 address; the Host header needs them back.
    const bool v6 = host.find(':') != std::string::npos;
    std::string head = method + " " + (path.empty() ? "/" : path) + " HTTP/1.1\r\nHost: " + (v6 ? "[" + host + "]" : host) +
                       (port == 80 ? "" : ":" + std::to_string(port)) + "\r\nUser-Agent: zundo\r\nAccept: application/json\r\n" +
                       "Connection: close\r\n";
    // A POST without a body still announces a length of 0.
    if (!payload.empty() || method == "POST") {
        head += "Content-Type: application/json\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n";
        if (gzipBody && !body.empty()) head += "Content-Encoding: gzip\r\n";
    }
    head += "\r\n";
    const std::string message = head + payload;

    Fd s;
    if (!connectTo(host, port, t.connectMs, s, why)) return false;
    const auto ioWait = std::chrono::milliseconds(t.ioMs);
    for (size_t sent = 0; sent < message.size();) {
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return; otherwise
        // SIGPIPE could end the game.
        const ssize_t n = ::send(s.fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // The wait starts over each time, so it limits one stall and not the whole transfer.
            if (!waitFor(s.fd, POLLOUT, Clock::now() + ioWait)) return fail(why, "sending timed out");
        } else {
            return fail(why, std::string("sending failed: ") + std::strerror(errno));
        }
    }

    // The reply, to the server's end of the connection (or the end its length gives).
    std::string raw;
    // `wanted` is the raw size at which the reply is complete; npos means reading until the server
    // closes.
    size_t headEnd = std::string::npos, wanted = std::string::npos;
    char buf[16384];
    for (;;) {
        const ssize_t n = recv(s.fd, buf, sizeof buf, 0);
        if (n > 0) {
            raw.append(buf, static_cast<size_t>(n));
            // Bounds memory while reading; the 65536 bytes above kMaxBody leave room for the
            // header and chunk framing.
            if (raw.size() > kMaxBody + 65536) return fail(why, "the reply is too long");
            // Searches all bytes so far, since the blank line may be split between two reads.
            if (headEnd == std::string::npos && (headEnd = raw.find("\r\n\r\n")) != std::string::npos) {
                const std::string h = lower(raw.substr(0, headEnd));
                const size_t cl = h.find("\r\ncontent-length:");
                // Transfer-Encoding overrides a length, as HTTP requires.
                if (cl != std::string::npos && h.find("\r\ntransfer-encoding:") == std::string::npos) {
                    // 17 is the length of "\r\ncontent-length:".
                    const size_t from = cl + 17, to = h.find("\r\n", from);
                    const std::string v = trim(h.substr(from, to == std::string::npos ? std::string::npos : to - from));
                    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
                        return fail(why, "the reply's length is malformed");
                    if (std::stoul(v) > kMaxBody) return fail(why, "the reply is too long");
                    // With the header ending at 120 and a length of 50, the reply is complete at
                    // 174 bytes and its body starts at 124.
                    wanted = headEnd + 4 + std::stoul(v);
                }
            }
            if (wanted != std::string::npos && raw.size() >= wanted) break;
        } else if (n == 0) {
            break;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            if (!waitFor(s.fd, POLLIN, Clock::now() + ioWait)) return fail(why, "the reply timed out");
        } else {
            return fail(why, std::string("reading failed: ") + std::strerror(errno));
        }
    }
    if (headEnd == std::string::npos) return fail(why, "the reply has no header");

    // "HTTP/1.x NNN reason"
    const size_t lineEnd = raw.find("\r\n");
    const std::string status = raw.substr(0, lineEnd);
    // In "HTTP/1.1 200 OK" the space is at 8 and the code at 9 to 11. Checking for three digits
    // first keeps std::stoi from throwing.
    if (status.size() < 12 || status.compare(0, 7, "HTTP/1.") != 0 || status[8] != ' ' ||
        status.substr(9, 3).find_first_not_of("0123456789") != std::string::npos || (status.size() > 12 && status[12] != ' '))
        return fail(why, "the reply's status line is malformed");
    out.status = std::stoi(status.substr(9, 3));

    // The added line end closes the last header too, so the lookup below finds an end for each
    // value.
    const std::string h = lower(raw.substr(0, headEnd)) + "\r\n";
    auto header = [&](const std::string& name) {
        const size_t at = h.find("\r\n" + name + ":");
        if (at == std::string::npos) return std::string();
        const size_t from = at + name.size() + 3;
        return trim(h.substr(from, h.find("\r\n", from) - from));
    };
    const std::string encoding = header("content-encoding");
    // No decompression happens here, so a packed body is refused rather than handed on as text.
    if (!encoding.empty() && encoding != "identity") return fail(why, "the reply is packed (" + encoding + ")");
    if (header("transfer-encoding").find("chunked") != std::string::npos) {
        if (!dechunk(raw, headEnd + 4, out.body)) return fail(why, "the reply's chunks are malformed or cut short");
    } else if (wanted != std::string::npos) {
        // The server closed before sending the promised length. Bytes beyond that length are
        // dropped below.
        if (raw.size() < wanted) return fail(why, "the reply was cut short");
        out.body = raw.substr(headEnd + 4, wanted - headEnd - 4);
    } else {
        // With neither chunks nor a length, the close marks the end, so a shortened body cannot be
        // told from a whole one.
        out.body = raw.substr(headEnd + 4);
    }
    if (out.body.size() > kMaxBody) return fail(why, "the reply is too long");
    return true;
}

}  // namespace http
