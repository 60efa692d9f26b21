// The save file where the player's rights end: a lock the game cannot open for writing, a save
// it may not read, and links in shared folders that belong to someone else.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/store/PersistentStore.h"
#include "tests/support/Unprivileged.h"

namespace fs = std::filesystem;
using eng::PersistentStore;

namespace {

class SaveAccess : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zundo-access-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/progress.json";
        errFile = dir + "/stderr.txt";
        if (!user.find()) GTEST_SKIP() << "running as root on a machine without a \"nobody\" user";
        user.handOver(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void write(const std::string& p, const std::string& text) {
        std::ofstream out(p, std::ios::binary);
        out << text;
    }
    static int lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }
    bool anyBroken() const {
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().find(".broken-") != std::string::npos) return true;
        return false;
    }

    std::string dir, path, errFile;
    testsupport::Unprivileged user;
};

// flock needs no write access: a lock file the player may only read (left root's 0644 by one
// sudo run) or a folder in its place still keeps a second copy from writing. A lock that cannot
// be taken at all (a link there) makes the copy play without saving, and it says so.
TEST_F(SaveAccess, ALockFileThatCannotBeOpenedForWritingStillKeepsOneWriter) {
    struct Case {
        const char* name;
        std::function<void(const std::string& lock)> make;
        bool firstWrites;       // the first copy holds the lock and writes
        const char* says;       // in every stderr line
    };
    const std::string elsewhere = dir + "/elsewhere";
    const Case cases[] = {
        {"read-only for the player", [](const std::string& l) { write(l, ""); chmod(l.c_str(), 0444); }, true,
         "another copy"},
        {"a folder", [](const std::string& l) { fs::create_directory(l); }, true, "another copy"},
        {"a link", [&](const std::string& l) { write(elsewhere, ""); fs::create_symlink(elsewhere, l); }, false,
         "progress.json.lock"},
        {"a dangling link", [&](const std::string& l) { fs::create_symlink(dir + "/nowhere", l); }, false,
         "progress.json.lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = R"({"version": 1, "int": {"HighScore": 28985}})";
        write(path, before);
        user.handOver(path);
        c.make(path + ".lock");
        // Two copies of the game on one save, in one process (flock locks belong to the open file).
        const int got = user.run(
            [&] {
                PersistentStore first(path), second(path);
                first.setInt("HighScore", 4755);
                second.setInt("HighScore", 6972);
                const bool ok = first.flush() && second.flush();
                return (ok ? 1 : 0) | (first.readOnly() ? 2 : 0) | (second.readOnly() ? 4 : 0);
            },
            errFile);
        const std::string err = read(errFile);
        EXPECT_EQ(got, c.firstWrites ? 1 | 4 : 1 | 2 | 4) << err;
        EXPECT_EQ(PersistentStore(path).getInt("HighScore"), c.firstWrites ? 4755 : 28985);
        EXPECT_EQ(lines(err), c.firstWrites ? 1 : 2) << err;
        std::istringstream in(err);
        for (std::string l; std::getline(in, l);) EXPECT_NE(l.find(c.says), std::string::npos) << l;
        fs::remove_all(path + ".lock");
        fs::remove_all(elsewhere);
    }
}

// An error that says nothing of the content (no permission to read) is no reason to move the
// progress aside: the file stays where it is, untouched, and the run saves nothing.
TEST_F(SaveAccess, ASaveThePlayerMayNotReadIsLeftWhereItIs) {
    const std::string text = R"({"version": 1, "int": {"HighScore": 120}})";
    write(path, text);
    chmod(path.c_str(), 0);
    const int got = user.run(
        [&] {
            PersistentStore s(path);
            s.setInt("HighScore", 1);
            const bool flushed = s.flush();
            return (s.readOnly() ? 1 : 0) | (s.movedAside().empty() ? 2 : 0) | (flushed ? 4 : 0);
        },
        errFile);
    const std::string err = read(errFile);
    EXPECT_EQ(got, 1 | 2 | 4) << err;
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
    EXPECT_NE(err.find("saves nothing"), std::string::npos) << err;
    EXPECT_FALSE(anyBroken());
    chmod(path.c_str(), 0644);
    EXPECT_EQ(read(path), text);
}

// A link is followed as the kernel's protected-symlinks rule would: not when it sits in a shared
// folder (sticky and writable by all, as /tmp) and belongs to another user than the player and
// the folder's owner. Such a link is refused, and what it names is never touched.
TEST_F(SaveAccess, AnotherUsersLinkInASharedFolderIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "making a link owned by another user needs root";
    struct Case {
        const char* name;
        mode_t folderMode;
        bool folderIsTheirs;  // the shared folder belongs to the link's owner
        bool linkIsTheirs;    // else the player's (root's) own
        bool followed;
    };
    const Case cases[] = {
        {"their link in a shared folder", 01777, false, true, false},
        {"my link in a shared folder", 01777, false, false, true},
        {"their link in their own shared folder", 01777, true, true, true},
        {"their link in a folder that is not sticky", 0777, false, true, true},
        {"their link in a sticky folder only they cannot write", 01755, false, true, true},
    };
    const std::string victim = dir + "/bashrc";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shared = dir + "/shared";
        fs::create_directory(shared);
        chmod(shared.c_str(), c.folderMode);
        if (c.folderIsTheirs) {
            ASSERT_EQ(chown(shared.c_str(), user.uid, user.gid), 0);
        }
        write(victim, "export PATH=/usr/bin\n");  // not a save: following it would move it aside
        const std::string link = shared + "/progress.json";
        fs::create_symlink(victim, link);
        if (c.linkIsTheirs) {
            ASSERT_EQ(lchown(link.c_str(), user.uid, user.gid), 0);
        }

        testing::internal::CaptureStderr();
        {
            PersistentStore s(link);
            if (c.followed) {
                EXPECT_EQ(s.refusal(), "");
                EXPECT_EQ(s.target(), victim);
            } else {
                EXPECT_NE(s.refusal().find("symbolic link"), std::string::npos) << s.refusal();
                s.setInt("HighScore", 1);
                EXPECT_TRUE(s.flush());
            }
        }
        const std::string err = testing::internal::GetCapturedStderr();
        if (!c.followed) {
            EXPECT_EQ(err, "") << "the runner says it, once";
            EXPECT_EQ(read(victim), "export PATH=/usr/bin\n");
            EXPECT_FALSE(anyBroken());
            EXPECT_FALSE(fs::exists(victim + ".lock"));
            EXPECT_TRUE(fs::is_symlink(link));
        }
        fs::remove_all(shared);
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("bashrc", 0) == 0) fs::remove(e.path());
    }
}

// A chain of links is judged link by link: a good first hop does not let a foreign one through.
TEST_F(SaveAccess, EveryLinkOfAChainIsJudged) {
    if (geteuid() != 0) GTEST_SKIP() << "making a link owned by another user needs root";
    const std::string shared = dir + "/shared";
    fs::create_directory(shared);
    chmod(shared.c_str(), 01777);
    write(dir + "/bashrc", "alias ls=ls\n");
    fs::create_symlink(dir + "/bashrc", shared + "/theirs");
    ASSERT_EQ(lchown((shared + "/theirs").c_str(), user.uid, user.gid), 0);
    fs::create_symlink(shared + "/theirs", dir + "/mine");
    PersistentStore s(dir + "/mine");
    EXPECT_NE(s.refusal().find("symbolic link"), std::string::npos) << s.refusal();
    EXPECT_EQ(read(dir + "/bashrc"), "alias ls=ls\n");
    EXPECT_FALSE(anyBroken());
}

}  // namespace
