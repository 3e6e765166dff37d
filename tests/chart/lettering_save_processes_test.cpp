// The lettering save against other processes and the file system: saves that
// take turns, kills part way and their leftovers, charts the user may not
// write, symbolic links.
#include "lettering_save_fixture.h"

namespace chart {
namespace {

using namespace lettering_save_fixture;

// Two programs saving one chart at once take turns: every read of the chart
// in the meantime finds one of the versions written, whole, and no save fails.
TEST_F(LetteringSaveTest, TwoProcessesSavingOneChartTakeTurns) {
    const std::string base = kTwoStars + "\r\n";
    writeBytes("M31.CHT", base);
    // Each saver replaces, appends (after a delete) and deletes its own
    // lettering lines for one second; its exit status says whether every
    // save went through.
    auto saver = [](char who) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        int failures = 0;
        int saves = 0;
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
            const std::string line =
                std::string("reletter=") + who + static_cast<char>('0' + i % 10) + "==";
            failures += writeLettering("M31.CHT", line, i % 3 == 2 ? 2 : 1).saved ? 0 : 1;
            ++saves;
        }
        ::_exit(failures == 0 && saves > 0 ? 0 : 1);
    };
    pid_t children[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        children[k] = ::fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            saver(k == 0 ? 'A' : 'B');
        }
    }
    auto valid = [&](const std::string& bytes) {
        if (bytes == base) {
            return true;
        }
        const std::string line = bytes.size() > base.size() ? bytes.substr(base.size()) : "";
        return bytes.compare(0, base.size(), base) == 0 && line.size() == 15 &&
               line.compare(0, 9, "reletter=") == 0 && (line[9] == 'A' || line[9] == 'B') &&
               line[10] >= '0' && line[10] <= '9' && line.compare(11, 4, "==\r\n") == 0;
    };
    int reads = 0;
    int damaged = 0;
    std::string example;
    int running = 2;
    int statuses[2] = {-1, -1};
    while (running > 0) {
        const std::string bytes = readBytes("M31.CHT");
        ++reads;
        if (!valid(bytes)) {
            ++damaged;
            example = bytes;
        }
        for (int k = 0; k < 2; ++k) {
            int status = 0;
            if (statuses[k] == -1 && ::waitpid(children[k], &status, WNOHANG) == children[k]) {
                statuses[k] = status;
                --running;
            }
        }
    }
    EXPECT_EQ(damaged, 0) << "of " << reads << " reads, for example: " << example;
    for (int status : statuses) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
    }
    EXPECT_TRUE(valid(readBytes("M31.CHT")));
    EXPECT_EQ(loadedStars(state, "M31.CHT").size(), 2u);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
}

// A save that finds another save's lock on the chart waits for it, and then
// builds on the chart that one left under the name, not on the file it had
// opened first.
TEST_F(LetteringSaveTest, SaveWaitsForAnotherAndBuildsOnItsChart) {
    writeBytes("M31.CHT", kTwoStars);
    const int first = ::open("M31.CHT", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_EQ(::flock(first, LOCK_EX), 0);
    // The other save: it renames its new chart over the old one after a
    // while, and only then lets go of its lock.
    std::thread other([first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        writeBytes("other.new", kTwoStars + "reletter=B=A=\r\nnote\r\n");
        fs::rename("other.new", "M31.CHT");
        ::close(first);
    });
    LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=B=", 1);
    other.join();
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(readBytes("M31.CHT"), kTwoStars + "reletter=A=B=\r\nnote\r\n");
}

// A save killed at any step (here in the middle of its write, before its
// sync, before its rename) leaves the old chart byte for byte, and the
// temporary file it leaves behind does not stop the next save.
TEST_F(LetteringSaveTest, SaveKilledPartWayLeavesTheOldChart) {
    struct Case {
        const char* name;
        std::string chart;
        void (*kill)(LetteringFileOps&);
    };
    auto midWrite = [](LetteringFileOps& ops) {
        ops.write = [](int fd, const void* data, std::size_t n) -> ssize_t {
            static_cast<void>(::write(fd, data, n / 2));
            ::raise(SIGKILL);
            return -1;
        };
    };
    auto atSync = [](LetteringFileOps& ops) {
        ops.fsync = [](int) {
            ::raise(SIGKILL);
            return -1;
        };
    };
    auto atRename = [](LetteringFileOps& ops) {
        ops.rename = [](const fs::path&, const fs::path&, std::error_code&) { ::raise(SIGKILL); };
    };
    const std::string lettered = kTwoStars + "\r\nreletter=B=A=@1\r\n";
    const Case cases[] = {
        {"append, mid-write", kTwoStars, midWrite}, {"append, at sync", kTwoStars, atSync},
        {"append, at rename", kTwoStars, atRename}, {"replace, mid-write", lettered, midWrite},
        {"replace, at rename", lettered, atRename},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", c.chart);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LetteringFileOps ops = LetteringFileOps::system();
            c.kill(ops);
            writeLettering("M31.CHT", "reletter=A=B=", 1, ops);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(readBytes("M31.CHT"), c.chart);

        LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=B=", 1);
        EXPECT_TRUE(result.saved) << result.reason;
        EXPECT_EQ(loadedStars(state, "M31.CHT").size(), 2u);
        EXPECT_EQ(state.starLetter.at(1), "A");
        EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
    }
}

// A save killed while a user's own file holds the first temporary name left
// its file under the next name: the next save removes that leftover, made by
// a save, and keeps the user's file.
TEST_F(LetteringSaveTest, LeftoverUnderAnotherNameIsRemovedAndTheUsersFileKept) {
    writeBytes("M31.CHT", kTwoStars);
    writeBytes("M31.tmp", "my notes");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LetteringFileOps ops = LetteringFileOps::system();
        ops.fsync = [](int) {
            ::raise(SIGKILL);
            return -1;
        };
        writeLettering("M31.CHT", "reletter=A=B=", 1, ops);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(folderNames(), (std::vector<std::string>{"M31.1.tmp", "M31.CHT", "M31.tmp"}));

    LetteringSaveResult result = writeLettering("M31.CHT", "reletter=B=A=", 1);
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(readBytes("M31.CHT"), kTwoStars + "reletter=B=A=\r\n");
    EXPECT_EQ(readBytes("M31.tmp"), "my notes");
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"M31.CHT", "M31.tmp"}));
}

// A leftover's mark names the file itself: the user's own M31.tmp that a
// backup restored from such a leftover, attributes and all, is another file
// and stays (it used to be removed as a leftover). The leftover itself, also
// when it belongs to the chart's owner rather than to the user saving, goes.
TEST_F(LetteringSaveTest, RestoredCopyOfALeftoverIsTheUsersFile) {
    auto killedSave = [] {
        pid_t child = ::fork();
        if (child == 0) {
            LetteringFileOps ops = LetteringFileOps::system();
            ops.rename = [](const fs::path&, const fs::path&, std::error_code&) {
                ::raise(SIGKILL);
            };
            writeLettering("M31.CHT", "reletter=A=B=", 1, ops);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status);
    };
    writeBytes("M31.CHT", kTwoStars);
    ASSERT_TRUE(killedSave());
    ASSERT_EQ(folderNames(), (std::vector<std::string>{"M31.CHT", "M31.tmp"}));
    const std::string left = readBytes("M31.tmp");
    ASSERT_GT(skyplot::testing::restoreWithAttributes("M31.tmp"), 0);

    LetteringSaveResult result = writeLettering("M31.CHT", "reletter=B=A=", 1);
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(readBytes("M31.CHT"), kTwoStars + "reletter=B=A=\r\n");
    EXPECT_EQ(readBytes("M31.tmp"), left);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"M31.CHT", "M31.tmp"}));

    // A real leftover under the next name, given to the chart's owner as a
    // save by root does, is removed by the next save.
    ASSERT_TRUE(killedSave());
    ASSERT_EQ(folderNames(), (std::vector<std::string>{"M31.1.tmp", "M31.CHT", "M31.tmp"}));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown("M31.CHT", 65534, 65534), 0);
        ASSERT_EQ(::chown("M31.1.tmp", 65534, 65534), 0);
    }
    result = writeLettering("M31.CHT", "reletter=A=B=", 1);
    EXPECT_TRUE(result.saved) << result.reason;
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"M31.CHT", "M31.tmp"}));
    EXPECT_EQ(readBytes("M31.tmp"), left);
}

// The rename that replaces the chart needs only the folder's permission; a
// save still refuses a chart that a write to it would be refused, and one with
// no write permission for anybody even to root. Each case is a real save by
// an unprivileged user (a child process that gives up root) or, when the
// tests do not run as root, by the user running them.
TEST_F(LetteringSaveTest, ChartTheUserMayNotWriteIsNotSaved) {
    const uid_t nobody = 65534;
    struct Case {
        const char* name;
        fs::perms perms;
        bool ownedByTheSaver;
        bool saved;
    };
    const Case cases[] = {
        {"0444, the saver's own", fs::perms(0444), true, false},
        {"0644, the saver's own", fs::perms(0644), true, true},
        {"0644, another user's", fs::perms(0644), false, false},
        {"0666, another user's", fs::perms(0666), false, true},
    };
    const std::string chart = kTwoStars;
    const bool root = ::geteuid() == 0;
    // The folder lets anybody make and rename files in it.
    fs::permissions(folder, fs::perms(0777));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", chart);
        fs::permissions("M31.CHT", c.perms);
        if (root) {
            const uid_t owner = c.ownedByTheSaver ? nobody : 0;
            ASSERT_EQ(::chown("M31.CHT", owner, owner), 0);
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                const bool dropped = ::setgroups(0, nullptr) == 0 &&
                                     ::setresgid(nobody, nobody, nobody) == 0 &&
                                     ::setresuid(nobody, nobody, nobody) == 0;
                if (!dropped) {
                    ::_exit(3);
                }
                LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A==", 1);
                ::_exit(result.saved ? 0 : result.reason == "chart is read-only" ? 1 : 2);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.saved ? 0 : 1);
        } else if (c.ownedByTheSaver) {
            LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A==", 1);
            EXPECT_EQ(result.saved, c.saved);
            EXPECT_EQ(result.reason, c.saved ? "" : "chart is read-only");
        } else {
            fs::remove("M31.CHT");
            continue;
        }
        EXPECT_EQ(readBytes("M31.CHT"), c.saved ? chart + "reletter=A==\r\n" : chart);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
        fs::remove("M31.CHT");
    }

    // Root's writes ignore the permission bits, but a chart with none for
    // writing is write-protected on purpose and stays as it is; one that some
    // user may write is saved, as root's write would be.
    if (root) {
        struct RootCase {
            fs::perms perms;
            bool saved;
        };
        const RootCase rootCases[] = {
            {fs::perms(0444), false}, {fs::perms(0400), false}, {fs::perms(0000), false},
            {fs::perms(0464), true},  {fs::perms(0446), true},
        };
        for (const RootCase& c : rootCases) {
            SCOPED_TRACE(static_cast<int>(c.perms));
            writeBytes("M31.CHT", chart);
            ASSERT_EQ(::chown("M31.CHT", nobody, nobody), 0);
            fs::permissions("M31.CHT", c.perms);
            LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A==", 1);
            EXPECT_EQ(result.saved, c.saved) << result.reason;
            EXPECT_EQ(result.reason, c.saved ? "" : "chart is read-only");
            EXPECT_EQ(readBytes("M31.CHT"), c.saved ? chart + "reletter=A==\r\n" : chart);
            EXPECT_EQ(fs::status("M31.CHT").permissions() & fs::perms::all, c.perms);
            fs::remove("M31.CHT");
        }
    }
}

// A save that its caller gives up (the window closed) at any of its waits
// ends at once and leaves the chart as it was and no temporary file.
TEST_F(LetteringSaveTest, AbandonedSaveLeavesTheChartAsItWas) {
    // Large enough to be read in several pieces on each pass.
    std::string big = kTwoStars + "\r\nreletter=B=A=\r\n";
    big.append(300000, 'n');
    big += "\r\n";
    struct Case {
        const char* name;
        int yesAnswers;  // before the first no
        bool lockedByAnother;
    };
    const Case cases[] = {
        {"before reading", 0, false},
        {"while scanning", 2, false},
        {"while copying", 7, false},
        {"while waiting for another save", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes("M31.CHT", big);
        int holder = -1;
        if (c.lockedByAnother) {
            holder = ::open("M31.CHT", O_RDONLY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }
        int asked = 0;
        LetteringFileOps ops = LetteringFileOps::system();
        ops.carryOn = [&] { return asked++ < c.yesAnswers; };
        const auto start = std::chrono::steady_clock::now();
        LetteringSaveResult result = writeLettering("M31.CHT", "reletter=A=B=", 1, ops);
        const auto took = std::chrono::steady_clock::now() - start;
        if (holder >= 0) {
            ::close(holder);
        }
        EXPECT_FALSE(result.saved);
        EXPECT_EQ(result.reason, "save abandoned");
        EXPECT_EQ(asked, c.yesAnswers + 1);
        EXPECT_LT(took, std::chrono::seconds(2)) << "the wait for the lock takes up to 3 s";
        EXPECT_TRUE(readBytes("M31.CHT") == big);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
    }
    // Asked and always answered yes, the save goes through.
    LetteringFileOps ops = LetteringFileOps::system();
    int asked = 0;
    ops.carryOn = [&] { return ++asked > 0; };
    EXPECT_TRUE(writeLettering("M31.CHT", "reletter=A=B=", 1, ops).saved);
    EXPECT_GT(asked, 7);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"M31.CHT"});
}

// A chart that is a symbolic link stays one: every save replaces the file at
// the end of the links, through a temporary file beside that file.
TEST_F(LetteringSaveTest, SymlinkedChartKeepsItsLink) {
    fs::create_directory("data");
    writeBytes("data/real.cht", kTwoStars);
    fs::create_symlink("data/real.cht", "LINK.CHT");
    fs::create_symlink("LINK.CHT", "M31.CHT");
    std::vector<std::string> renames;
    LetteringFileOps ops = LetteringFileOps::system();
    ops.rename = [&](const fs::path& from, const fs::path& to, std::error_code& ec) {
        renames.push_back(from.string() + " -> " + to.string());
        fs::rename(from, to, ec);
    };
    struct Step {
        std::int16_t change;
        std::string after;
    };
    const Step steps[] = {
        {1, kTwoStars + "reletter=A=B=\r\n"},
        {1, kTwoStars + "reletter=B=A=\r\n"},
        {2, kTwoStars},
    };
    for (const Step& step : steps) {
        const std::string line = step.after.size() > kTwoStars.size()
                                     ? step.after.substr(kTwoStars.size(), 13)
                                     : "reletter=";
        LetteringSaveResult result = writeLettering("M31.CHT", line, step.change, ops);
        EXPECT_TRUE(result.saved) << result.reason;
        EXPECT_EQ(readBytes("data/real.cht"), step.after);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status("M31.CHT")));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status("LINK.CHT")));
    }
    EXPECT_EQ(renames, std::vector<std::string>(3, "data/real.tmp -> data/real.cht"));
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"LINK.CHT", "M31.CHT", "data"}));
    EXPECT_EQ(fs::directory_iterator("data")->path().filename(), "real.cht");

    // A link that points nowhere, and one that points at itself: nothing is made.
    fs::create_symlink("nowhere.cht", "GONE.CHT");
    fs::create_symlink("LOOP.CHT", "LOOP.CHT");
    for (const char* name : {"GONE.CHT", "LOOP.CHT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(writeLettering(name, "reletter=A=", 1).reason, "can't read the chart");
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status("nowhere.cht")));
    EXPECT_FALSE(fs::exists(fs::symlink_status("nowhere.tmp")));
    EXPECT_FALSE(fs::exists(fs::symlink_status("LOOP.tmp")));
}

}  // namespace
}  // namespace chart
