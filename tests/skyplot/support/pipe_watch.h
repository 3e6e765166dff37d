// Watches a named pipe from a second thread, for tests of code that must never
// open one: it keeps trying to open the pipe for writing without waiting, which
// succeeds only while someone has it open for reading. Each success closes the
// pipe again at once, so a reader that did open it sees an empty file instead of
// waiting for ever, and opened() then reports it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace skyplot::testing {

class PipeWatch {
  public:
    explicit PipeWatch(const std::filesystem::path& pipe)
        : thread_([this, pipe] {
              while (!stop_) {
                  const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      opened_ = true;
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;
    ~PipeWatch() { stop(); }

    // Stops watching; true when a reader had the pipe open meanwhile.
    bool opened() {
        stop();
        return opened_;
    }

  private:
    void stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

}  // namespace skyplot::testing
