// The board client's HTTP against servers that answer byte for byte what a test says: whole
// replies by length or in chunks, and the broken ones a flaky network or a wrong host gives,
// each of which must come back as "no reply" (the climb stays in the outbox), never as a
// reply with a made-up body. The gzip body reaches a real server as the climb's JSON.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <thread>

#include "app/HttpClient.h"

namespace {

// Accepts one connection on 127.0.0.1, reads the request (headers and the body its length
// gives), writes `reply`, and closes, or with `stall` keeps the connection silent until told.
class OneShotServer {
public:
    // The port is bound and listening before the constructor returns, so a test may connect at
    // once; the connection waits in the backlog until serve() accepts it. The thread starts last,
    // when fd_ and port_ are already set.
    explicit OneShotServer(std::string reply, bool stall = false) : reply_(std::move(reply)), stall_(stall) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        // sin_port stays zero, which makes the system pick a free port; getsockname below reads
        // back which one it was.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 1);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The shutdown wakes an accept that is still waiting, so the join ends even when no client
    // ever connected. The descriptor is closed only after the join, because serve() uses it until
    // then.
    ~OneShotServer() {
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    // Joining first means request_ is read after serve() has finished writing it, so no lock is
    // needed. It also means the call blocks until a client has connected and been served. The
    // joinable check lets it be called again.
    std::string request() {  // what the client sent (after the reply went)
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    void serve() {
        const int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        char buf[65536];
        size_t want = std::string::npos;
        // `want` is the full size of the request, unknown (npos) until the blank line has arrived.
        // A GET without a length gives end + 4, so the loop stops right after the headers; a body
        // of 500 bytes gives end + 4 + 500. A client that closes early ends the loop through n <=
        // 0.
        while (want == std::string::npos || request_.size() < want) {
            const ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request_.append(buf, static_cast<size_t>(n));
            const size_t end = request_.find("\r\n\r\n");
            if (end != std::string::npos && want == std::string::npos) {
                // "Content-Length: " is 16 characters, so the digits start at cl + 16 and stoul
                // stops at the line end. The test cl < end ignores the same words found inside a
                // body.
                const size_t cl = request_.find("Content-Length: ");
                want = end + 4 + (cl != std::string::npos && cl < end ? std::stoul(request_.substr(cl + 16)) : 0);
            }
        }
        if (stall_) {
            // The client has sent its whole request by now, so this recv blocks until the client
            // closes its end.
            recv(c, buf, sizeof buf, 0);  // until the client gives up and closes
        } else {
            // A client may close before the reply is fully written, for example once it has read
            // enough to refuse it. MSG_NOSIGNAL turns that into a failed send instead of a SIGPIPE
            // that would end the test process.
            send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        }
        close(c);
    }
    std::string reply_;
    bool stall_;
    int fd_ = -1, port_ = 0;
    std::string request_;
    std::thread thread_;
};

// Unpacks in a single call into a fixed 1 MiB buffer. The 16 added to the window bits makes zlib
// expect a gzip header and trailer, so a bare deflate or zlib stream fails. Output larger than the
// buffer would not reach Z_STREAM_END either and would also come back as "(not gzip)".
std::string gunzip(const std::string& in) {
    z_stream z{};
    inflateInit2(&z, 15 + 16);
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return r == Z_STREAM_END ? out : "(not gzip)";
}

// The chunked case shows the decoding: size 4 takes "[1,2", then size 3 takes ",3]" with its
// extension x=y ignored, which joins to "[1,2,3]". Chunk sizes are hexadecimal, so "10" announces
// 16 bytes where only 4 follow, and FFFFFFF announces 268435455.
TEST(HttpClient, RepliesAreReadWholeOrNotAtAll) {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    struct Case {
        const char* what;
        std::string reply;
        bool whole;
        int status;
        std::string body;
    } cases[] = {
        {"by length", ok + "Content-Length: 11\r\nContent-Type: application/json\r\n\r\n{\"rank\": 3}", true, 200, "{\"rank\": 3}"},
        {"by length, more sent than said", ok + "Content-Length: 2\r\n\r\n[]trailing", true, 200, "[]"},
        {"to the end of the connection", ok + "\r\n[1,2]", true, 200, "[1,2]"},
        {"in chunks", ok + "Transfer-Encoding: chunked\r\n\r\n4\r\n[1,2\r\n3;x=y\r\n,3]\r\n0\r\n\r\n", true, 200, "[1,2,3]"},
        {"a refusal keeps its status and reason", "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 2\r\n\r\n{}", true, 429, "{}"},
        {"a status line without a reason", "HTTP/1.0 503\r\n\r\n", true, 503, ""},
        {"cut short of its length", ok + "Content-Length: 50\r\n\r\n{\"rank\":", false, 0, ""},
        {"chunks cut short", ok + "Transfer-Encoding: chunked\r\n\r\n10\r\n[1,2", false, 0, ""},
        {"chunks without an end", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\n[]\r\n", false, 0, ""},
        {"a chunk size that is not hex", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n[]\r\n0\r\n\r\n", false, 0, ""},
        {"a length that is not a number", ok + "Content-Length: -1\r\n\r\n[]", false, 0, ""},
        {"headers without their end", ok + "Content-Length: 2\r\n", false, 0, ""},
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", false, 0, ""},
        {"a packed body it did not ask for", ok + "Content-Encoding: gzip\r\nContent-Length: 2\r\n\r\nxx", false, 0, ""},
        {"nothing at all", "", false, 0, ""},
        {"longer than any board's reply", ok + "Content-Length: 99999999\r\n\r\n[]", false, 0, ""},
        {"a chunk longer than any board's reply", ok + "Transfer-Encoding: chunked\r\n\r\nFFFFFFF\r\n[]\r\n0\r\n\r\n", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own server, since one accepts a single connection.
        OneShotServer server(c.reply);
        http::Reply r;
        std::string why;
        const bool whole = http::request("127.0.0.1", server.port(), "GET", "/api/board?limit=100", "", false, {}, r, &why);
        EXPECT_EQ(whole, c.whole) << why;
        if (whole) {
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.body, c.body);
        } else {
            // A failure must come with an explanation; the contents of `r` are not looked at in
            // that case.
            EXPECT_FALSE(why.empty());
        }
        // What was sent is checked for the failing replies too, as the request goes out before the
        // reply is known.
        const std::string sent = server.request();
        EXPECT_EQ(sent.rfind("GET /api/board?limit=100 HTTP/1.1\r\n", 0), 0u) << sent;
        // The line breaks on both sides make this match a whole header line, not a part of a
        // longer one.
        EXPECT_NE(sent.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos) << sent;
        EXPECT_NE(sent.find("\r\nConnection: close\r\n"), std::string::npos) << sent;
    }
}

TEST(HttpClient, APostedClimbGoesPackedWithItsLength) {
    OneShotServer server("HTTP/1.1 202 Accepted\r\nContent-Length: 12\r\n\r\n{\"id\":\"ab1\"}");
    std::string climb = "{\"name\":\"ZED\",\"height\":1234,\"recording\":\"";
    // The 3000 lines come to 28890 characters, so the quarter allowed below is about 7.2 kB:
    // packing has to really happen for the test to pass. The doubled backslash puts an escaped
    // newline into the JSON string, not a raw one.
    for (int f = 0; f < 3000; ++f) climb += std::to_string(f) + " tap\\n";
    climb += "\"}";
    http::Reply r;
    ASSERT_TRUE(http::request("127.0.0.1", server.port(), "POST", "/board/api/runs", climb, true, {}, r));
    EXPECT_EQ(r.status, 202);
    EXPECT_EQ(r.body, "{\"id\":\"ab1\"}");
    const std::string sent = server.request();
    const size_t end = sent.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    // The head keeps the line break of its last header (end + 2), so the searches below find a
    // header in any position. The body starts after the blank line, at end + 4.
    const std::string head = sent.substr(0, end + 2), body = sent.substr(end + 4);
    EXPECT_EQ(head.rfind("POST /board/api/runs HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(head.find("\r\nContent-Encoding: gzip\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
    EXPECT_LT(body.size(), climb.size() / 4);
    EXPECT_EQ(gunzip(body), climb);
}

TEST(HttpClient, AServerThatIsGoneOrSilentIsNoReply) {
    // A port nobody listens on: refused at once.
    int closedPort;
    {
        // Borrowing a port from a server and then destroying it gives a port that was just free
        // and has no listener. The request uses up the one connection, so serve() returns before
        // the destructor runs.
        OneShotServer gone("");
        closedPort = gone.port();
        http::Reply r;
        http::request("127.0.0.1", closedPort, "GET", "/", "", false, {}, r);  // takes its one connection
    }
    http::Reply r;
    std::string why;
    EXPECT_FALSE(http::request("127.0.0.1", closedPort, "GET", "/api/board", "", false, {}, r, &why));
    EXPECT_NE(why.find("connect"), std::string::npos) << why;

    // A server that takes the request and says nothing: the wait ends at the timeout.
    OneShotServer silent("", true);
    http::Timeouts quick;
    // Only the wait for data is shortened; the other timeouts keep their defaults. The server
    // stays silent until this client closes, so the 200 ms limit is what ends the request.
    quick.ioMs = 200;
    EXPECT_FALSE(http::request("127.0.0.1", silent.port(), "GET", "/api/board", "", false, quick, r, &why));
    EXPECT_NE(why.find("timed out"), std::string::npos) << why;
}

TEST(HttpClient, BoardAddressesSplitIntoHostPortAndPrefix) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* prefix;
    } cases[] = {
        {"http://127.0.0.1:8080/", true, "127.0.0.1", 8080, ""},
        {"http://board.example.org", true, "board.example.org", 80, ""},
        {"http://board.example.org/zundo/board//", true, "board.example.org", 80, "/zundo/board"},
        {"http://[::1]:9000/x", true, "::1", 9000, "/x"},
        {"http://[::1]/", true, "::1", 80, ""},
        {"https://board.example.org/", false, "", 0, ""},
        {"http://", false, "", 0, ""},
        {"http://:8080/", false, "", 0, ""},
        {"http://host:/", false, "", 0, ""},
        {"http://host:0/", false, "", 0, ""},
        {"http://host:65536/", false, "", 0, ""},
        {"http://host:80a/", false, "", 0, ""},
        {"http://user@host/", false, "", 0, ""},
        {"http://[::1/", false, "", 0, ""},
        {"http://[::1]x/", false, "", 0, ""},
        {"ftp://host/", false, "", 0, ""},
    };
    // The accepted rows fix the form a caller can build on: brackets are taken off an IPv6 host, a
    // missing port becomes 80, and trailing slashes are dropped from the prefix, so
    // "/zundo/board//" gives "/zundo/board" and a path starting with a slash can be appended
    // directly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string host, prefix;
        int port = 0;
        ASSERT_EQ(http::splitUrl(c.url, host, port, prefix), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(prefix, c.prefix);
    }
}

}  // namespace
