#include "skyplot/output/cups_channel.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace skyplot {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kJobTitle = "skyplot chart";

class CupsPrinterChannel : public PrinterChannel {
  public:
    explicit CupsPrinterChannel(CupsPrinterOptions options) : options_(std::move(options)) {}
    ~CupsPrinterChannel() override { close(); }

    bool open() override {
        close();
        failed_ = false;
        const std::string server = options_.server.empty() ? cupsServer() : options_.server;
        std::string host = server;
        int port = ippPort();
        // "host:port" (a socket path has no port); "[v6]:port" keeps its brackets
        // out of the host name.
        const std::size_t colon = server.rfind(':');
        if (!server.empty() && server.front() != '/' && colon != std::string::npos &&
            server.find(']', colon) == std::string::npos) {
            host = server.substr(0, colon);
            port = std::atoi(server.c_str() + colon + 1);
        }
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        }
        const int timeout_ms = static_cast<int>(
            std::min<long long>(options_.stallTimeout.count(), 24LL * 3600 * 1000));
        http_ = httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             timeout_ms, nullptr);
        if (http_ == nullptr) {
            return false;
        }
        httpSetTimeout(http_, 0.1, &CupsPrinterChannel::onTimeout, this);
        markProgress();
        jobId_ = cupsCreateJob(http_, options_.queue.c_str(), kJobTitle, 0, nullptr);
        if (jobId_ <= 0) {
            jobId_ = 0;
            close();
            return false;
        }
        markProgress();
        if (cupsStartDocument(http_, options_.queue.c_str(), jobId_, kJobTitle, CUPS_FORMAT_RAW,
                              1) != HTTP_STATUS_CONTINUE) {
            cancelJob();
            close();
            return false;
        }
        documentOpen_ = true;
        return true;
    }

    bool write(std::span<const std::uint8_t> bytes) override {
        if (!documentOpen_ || failed_) {
            return false;
        }
        markProgress();
        if (cupsWriteRequestData(http_, reinterpret_cast<const char*>(bytes.data()),
                                 bytes.size()) != HTTP_STATUS_CONTINUE) {
            failed_ = true;
            return false;
        }
        return true;
    }

    bool finish() override {
        bool ok = !failed_;
        if (documentOpen_) {
            markProgress();
            documentOpen_ = false;
            // Only the "successful" status codes (0x0000 to 0x00ff) accept the job.
            const int status = static_cast<int>(cupsFinishDocument(http_, options_.queue.c_str()));
            if (status < 0 || status > 0x00ff) {
                ok = false;
            }
            if (!ok) {
                cancelJob();
            }
        } else {
            ok = false;  // never opened: nothing was printed
        }
        close();
        return ok;
    }

    void close() override {
        if (documentOpen_) {
            // Closed without finishing: the job is dropped, not printed.
            documentOpen_ = false;
            cancelJob();
        }
        if (http_ != nullptr) {
            httpClose(http_);
            http_ = nullptr;
        }
        jobId_ = 0;
    }

  private:
    void markProgress() { waitStart_ = Clock::now(); }

    // Called by libcups each 0.1 s that the scheduler stays silent: 1 goes on
    // waiting, 0 gives up.
    static int onTimeout(http_t*, void* data) {
        auto* self = static_cast<CupsPrinterChannel*>(data);
        if (self->options_.idle) {
            self->options_.idle();
        }
        return Clock::now() - self->waitStart_ < self->options_.stallTimeout ? 1 : 0;
    }

    void cancelJob() {
        if (http_ != nullptr && jobId_ > 0) {
            markProgress();
            cupsCancelJob2(http_, options_.queue.c_str(), jobId_, 0);
        }
        jobId_ = 0;
    }

    CupsPrinterOptions options_;
    http_t* http_ = nullptr;
    int jobId_ = 0;
    bool documentOpen_ = false;
    bool failed_ = false;
    Clock::time_point waitStart_{};
};

}  // namespace

std::unique_ptr<PrinterChannel> makeCupsPrinterChannel(CupsPrinterOptions options) {
    return std::make_unique<CupsPrinterChannel>(std::move(options));
}

std::function<std::unique_ptr<PrinterChannel>()> printerOpenerFor(const std::string& queue,
                                                                  std::function<void()> idle) {
    if (queue.empty()) {
        return {};
    }
    return [queue, idle]() {
        CupsPrinterOptions options;
        options.queue = queue;
        options.idle = idle;
        return makeCupsPrinterChannel(std::move(options));
    };
}

}  // namespace skyplot
