// Work that may hang, crash or grow without bound on a faulty build, run in a
// child process so the test sees it as a failure: its peak memory read back
// through getrusage, a bounded wait (an alarm ends a child that blocks).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>

namespace makechart::testing {

// The child's end: 0 when work returned true, 1 when false, 3 when it threw,
// 4 when its peak memory passed mostKilobytes, -2 when a signal ended it (a
// crash, or the alarm after seconds).
struct ChildEnd {
    int status = -1;
    long peakKilobytes = -1;
    int signal = 0;
};

inline ChildEnd inChild(const std::function<bool()>& work, long mostKilobytes,
                        unsigned seconds = 20) {
    ChildEnd end;
    int pipeEnds[2] = {-1, -1};
    if (::pipe(pipeEnds) != 0) {
        return end;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        ::alarm(seconds);
        int status = 0;
        try {
            status = work() ? 0 : 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            status = 3;
        }
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const long peak = usage.ru_maxrss;
        (void)!::write(pipeEnds[1], &peak, sizeof peak);
        ::_exit(status == 0 && peak > mostKilobytes ? 4 : status);
    }
    ::close(pipeEnds[1]);
    (void)!::read(pipeEnds[0], &end.peakKilobytes, sizeof end.peakKilobytes);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

// The memory bound of the plain build; sanitizer builds count their shadow
// memory too.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMostChildKilobytes = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr long kMostChildKilobytes = 1024 * 1024;
#else
constexpr long kMostChildKilobytes = 100 * 1024;
#endif
#else
constexpr long kMostChildKilobytes = 100 * 1024;
#endif

}  // namespace makechart::testing
