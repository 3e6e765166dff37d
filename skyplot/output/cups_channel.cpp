#include "skyplot/output/cups_channel.h"

#include <cups/cups.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "skyplot/output/cups_library.h"

#include "base/numbers.h"

namespace skyplot {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kJobTitle = "skyplot chart";

// The scheduler's address: "host:port" (a socket path has no port);
// "[v6]:port" keeps its brackets out of the host name.
void schedulerAddress(const std::string& server, std::string& host, int& port) {
    host = server;
    port = ippPort();
    const std::size_t colon = server.rfind(':');
    if (!server.empty() && server.front() != '/' && colon != std::string::npos &&
        server.find(']', colon) == std::string::npos) {
        host = server.substr(0, colon);
        port = std::atoi(server.c_str() + colon + 1);
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
}

// One connection to the scheduler whose every wait is bounded: libcups asks
// onTimeout each 0.1 s that the scheduler stays silent or takes no bytes, and
// once a wait has lasted the stall timeout every later wait ends at once, so
// libcups's own retries cannot add up to more than the one timeout.
class SchedulerConnection {
  public:
    explicit SchedulerConnection(const CupsPrinterOptions& options) : options_(options) {}
    ~SchedulerConnection() { disconnect(); }
    SchedulerConnection(const SchedulerConnection&) = delete;
    SchedulerConnection& operator=(const SchedulerConnection&) = delete;

    bool connect() {
        disconnect();
        timedOut_ = false;
        const std::string server = options_.server.empty() ? cupsServer() : options_.server;
        int port = 0;
        schedulerAddress(server, host_, port);
        name_ =
            server.empty() || server.front() == '/' ? server : host_ + ":" + std::to_string(port);
        const int timeout_ms = static_cast<int>(
            std::min<long long>(options_.stallTimeout.count(), 24LL * 3600 * 1000));
        http_ = httpConnect2(host_.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             timeout_ms, nullptr);
        if (http_ == nullptr) {
            return false;
        }
        httpSetTimeout(http_, 0.1, &SchedulerConnection::onTimeout, this);
        markProgress();
        return true;
    }

    void disconnect() {
        if (http_ != nullptr) {
            httpClose(http_);
            http_ = nullptr;
        }
    }

    http_t* http() const { return http_; }
    bool timedOut() const { return timedOut_; }
    void markProgress() { waitStart_ = Clock::now(); }
    const std::string& name() const { return name_; }

    std::string notRunning() const {
        return "the scheduler " + name_ + " is not running or cannot be reached";
    }
    std::string silent() const {
        return "the scheduler " + name_ + " did not answer for " +
               std::to_string(options_.stallTimeout.count() / 1000) + " s";
    }

  private:
    static int onTimeout(http_t*, void* data) {
        auto* self = static_cast<SchedulerConnection*>(data);
        if (self->options_.idle) {
            self->options_.idle();
        }
        if (self->timedOut_ || Clock::now() - self->waitStart_ >= self->options_.stallTimeout) {
            self->timedOut_ = true;
            return 0;
        }
        return 1;
    }

    const CupsPrinterOptions& options_;
    http_t* http_ = nullptr;
    std::string host_;
    std::string name_;
    bool timedOut_ = false;
    Clock::time_point waitStart_{};
};

// The job's media: the PWG name of the sheet ("iso_a4_210x297mm",
// "na_letter_8.5x11in", or a size of its own), which the scheduler matches
// with the queue's paper sizes; empty for none.
std::string mediaKeyword(const CupsPrinterOptions& options) {
    // In hundredths of a millimetre; a sheet of more than 10 m is no page.
    constexpr double kLargest_mm = 10000.0;
    const double width = options.mediaWidth_mm;
    const double height = options.mediaHeight_mm;
    if (!(width > 0.0 && height > 0.0 && width <= kLargest_mm && height <= kLargest_mm)) {
        return {};
    }
    const pwg_media_t* media =
        pwgMediaForSize(num::roundToInt(width * 100.0), num::roundToInt(height * 100.0));
    return media != nullptr && media->pwg != nullptr ? std::string(media->pwg) : std::string();
}

// The URI by which the scheduler knows a queue.
std::string queueUri(const std::string& queue) {
    char uri[HTTP_MAX_URI] = {};
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.c_str());
    return uri;
}

// The cause of a failed request, from the scheduler's answer.
std::string requestCause(const SchedulerConnection& connection, const std::string& queue,
                         const std::string& unanswered) {
    if (connection.timedOut()) {
        return connection.silent();
    }
    switch (cupsLastError()) {
        case IPP_STATUS_ERROR_NOT_FOUND:
            return "no queue " + queue + " on the scheduler " + connection.name();
        case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
            return "the queue " + queue + " is not accepting jobs";
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
            return connection.notRunning();
        default:
            break;
    }
    // A request that failed with a successful status was not refused: the
    // answer was incomplete, which `unanswered` says. libcups's own "internal"
    // status is an answer it could not read, and its text is some stale
    // errno's ("Success", "No such file or directory").
    const ipp_status_t status = cupsLastError();
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        return "the scheduler " + connection.name() + " " + unanswered;
    }
    if (status == IPP_STATUS_ERROR_INTERNAL) {
        return "the scheduler " + connection.name() + " " + unanswered +
               " (its answer could not be read)";
    }
    const char* text = cupsLastErrorString();
    return "the scheduler " + connection.name() + " refused the job" +
           (text != nullptr && *text != '\0' ? std::string(": ") + text : std::string());
}

class CupsPrinterChannel : public PrinterChannel {
  public:
    explicit CupsPrinterChannel(CupsPrinterOptions options)
        : options_(std::move(options)), connection_(options_) {}
    ~CupsPrinterChannel() override { close(); }

    bool open() override {
        close();
        failed_ = false;
        cause_.clear();
        if (const std::string problem = cupsLibraryProblem(); !problem.empty()) {
            cause_ = problem;
            return false;
        }
        if (!connection_.connect()) {
            cause_ = connection_.notRunning();
            return false;
        }
        http_t* http = connection_.http();
        jobId_ = createJob();
        if (jobId_ <= 0 || connection_.timedOut()) {
            cause_ = requestCause(connection_, options_.queue,
                                  "made no job on the queue " + options_.queue);
            jobId_ = 0;
            close();
            return false;
        }
        connection_.markProgress();
        const http_status_t started = cupsStartDocument(http, options_.queue.c_str(), jobId_,
                                                        kJobTitle, options_.format.c_str(), 1);
        if (started != HTTP_STATUS_CONTINUE || connection_.timedOut()) {
            const char* status = httpStatus(started);
            cause_ = requestCause(connection_, options_.queue,
                                  "did not take the document (HTTP " +
                                      std::to_string(static_cast<int>(started)) +
                                      (status != nullptr ? std::string(" ") + status : "") + ")");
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
        connection_.markProgress();
        if (cupsWriteRequestData(connection_.http(), reinterpret_cast<const char*>(bytes.data()),
                                 bytes.size()) != HTTP_STATUS_CONTINUE ||
            connection_.timedOut()) {
            cause_ = connection_.timedOut()
                         ? "the scheduler " + connection_.name() + " took nothing for " +
                               std::to_string(options_.stallTimeout.count() / 1000) + " s"
                         : "the connection to the scheduler " + connection_.name() +
                               " broke during the job";
            failed_ = true;
            return false;
        }
        return true;
    }

    // The job counts as handed over only when the scheduler answers the end
    // of the document with a successful status (0x0000 to 0x00ff).
    bool finish() override {
        bool ok = !failed_;
        if (documentOpen_) {
            documentOpen_ = false;
            if (ok) {
                connection_.markProgress();
                const std::string resource = "/printers/" + options_.queue;
                ipp_t* response = cupsGetResponse(connection_.http(), resource.c_str());
                const int status =
                    response != nullptr ? static_cast<int>(ippGetStatusCode(response)) : -1;
                ippDelete(response);
                if (response == nullptr || connection_.timedOut() || status < 0 ||
                    status > 0x00ff) {
                    ok = false;
                    cause_ = connection_.timedOut() ? connection_.silent()
                             : response == nullptr  ? "the scheduler " + connection_.name() +
                                                         " did not confirm the job"
                                                   : requestCause(connection_, options_.queue,
                                                                  "did not confirm the job");
                }
            }
            if (ok) {
                // Handed over is not printed: a stopped queue or a held job
                // would keep it for ever.
                cause_ = waitForPrinting();
                ok = cause_.empty();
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
        connection_.disconnect();
        jobId_ = 0;
    }

    std::string failureCause() const override { return cause_; }

  private:
    // Create-Job on this connection, so its waits stay bounded (libcups's
    // cupsCreateJob first looks the queue up through a connection of its own,
    // which waits a minute and more for a silent scheduler). The job's id, or 0.
    int createJob() {
        ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     queueUri(options_.queue).c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kJobTitle);
        if (const std::string media = mediaKeyword(options_); !media.empty()) {
            ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, media.c_str());
        }
        const std::string resource = "/printers/" + options_.queue;
        ipp_t* response = cupsDoRequest(connection_.http(), request, resource.c_str());
        int id = 0;
        if (response != nullptr && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
            ipp_attribute_t* job = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
            id = job != nullptr ? ippGetInteger(job, 0) : 0;
        }
        ippDelete(response);
        return id;
    }

    // What the scheduler says of the job and its queue.
    struct JobState {
        bool answered = false;           // the scheduler answered the job question
        bool told = false;               // ... and its answer gave the job's state
        int job = 0;                     // job-state: 3 pending ... 9 completed
        std::string jobReasons;          // job-state-reasons, joined by ", "
        int printer = 0;                 // printer-state: 3 idle, 4 processing, 5 stopped
        std::string printerReasons;      // printer-state-reasons, joined by ", "
        std::string printerMessage;      // printer-state-message
        bool troubled = false;           // a reason that the device is not being reached
    };

    static std::string joined(ipp_attribute_t* attribute, bool& troubled) {
        std::string text;
        const int count = attribute != nullptr ? ippGetCount(attribute) : 0;
        for (int k = 0; k < count; ++k) {
            const char* value = ippGetString(attribute, k, nullptr);
            if (value == nullptr || std::string_view(value) == "none") {
                continue;
            }
            const std::string_view reason(value);
            troubled = troubled || reason == "connecting-to-device" || reason.ends_with("-error");
            text += (text.empty() ? "" : ", ") + std::string(reason);
        }
        return text;
    }

    // Whether the scheduler answered the last question. No answer, or one
    // too busy to give it, is asked again; a question the scheduler will not
    // answer (refused, not supported) is answered by that.
    static bool answered(const ipp_t* response) {
        const ipp_status_t status = cupsLastError();
        return response != nullptr && (status < IPP_STATUS_ERROR_INTERNAL ||
                                       status == IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED ||
                                       status == IPP_STATUS_ERROR_VERSION_NOT_SUPPORTED);
    }

    JobState askJobState() {
        JobState state;
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     queueUri(options_.queue).c_str());
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId_);
        ipp_t* response = cupsDoRequest(connection_.http(), request, "/jobs/");
        bool ignored = false;
        state.answered = answered(response);
        if (response != nullptr && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
            ipp_attribute_t* job = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
            state.job = job != nullptr ? ippGetInteger(job, 0) : 0;
            state.jobReasons =
                joined(ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD), ignored);
            state.told = job != nullptr;
        }
        ippDelete(response);
        request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     queueUri(options_.queue).c_str());
        response = cupsDoRequest(connection_.http(), request, "/");
        // A queue's state lost on the way could hide a device not reached.
        state.answered = state.answered && answered(response);
        if (response != nullptr && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
            ipp_attribute_t* printer = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM);
            state.printer = printer != nullptr ? ippGetInteger(printer, 0) : 0;
            state.printerReasons = joined(
                ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD), state.troubled);
            ipp_attribute_t* message =
                ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT);
            const char* text = message != nullptr ? ippGetString(message, 0, nullptr) : nullptr;
            state.printerMessage = text != nullptr ? text : "";
        }
        ippDelete(response);
        return state;
    }

    // Waits, within the stall timeout, until the job is done or has been
    // printing for a moment without trouble.
    // A queue that is stopped, a job held, stopped or cancelled, and a device
    // still not reached when the time is up fail with the scheduler's words;
    // a job still waiting its turn when the time is up fails too, naming what
    // it waits behind: it was not printed, and cancelled it will not print
    // later. Empty when the job is on its way.
    std::string waitForPrinting() {
        const Clock::time_point deadline = Clock::now() + options_.stallTimeout;
        const std::string queue = "the queue " + options_.queue;
        auto because = [](const std::string& what, const std::string& why) {
            return why.empty() ? what : what + ": " + why;
        };
        // How long a job has to be printing without trouble to count as on
        // its way.
        constexpr auto kSteadyPrinting = std::chrono::seconds(2);
        // Since when the job has been printing without trouble; max while not.
        Clock::time_point printingSince = Clock::time_point::max();
        JobState state;  // the last state the scheduler told
        while (true) {
            connection_.markProgress();
            const JobState asked = askJobState();
            if (connection_.timedOut()) {
                return connection_.silent();
            }
            if (asked.answered && !asked.told) {
                // A scheduler that does not tell (an older or a stand-in one):
                // the confirmed document is all there is to go by.
                return {};
            }
            if (!asked.answered) {
                // A question lost on the way: asked again in a moment.
                printingSince = Clock::time_point::max();
                if (!pause(deadline)) {
                    break;
                }
                continue;
            }
            state = asked;
            const std::string printerWhy =
                !state.printerMessage.empty() ? state.printerMessage : state.printerReasons;
            switch (state.job) {
                case IPP_JSTATE_COMPLETED:
                    return {};
                case IPP_JSTATE_HELD:
                    return because("the job is held on " + options_.queue, state.jobReasons);
                case IPP_JSTATE_STOPPED:
                    return because("the job was stopped on " + options_.queue,
                                   !printerWhy.empty() ? printerWhy : state.jobReasons);
                case IPP_JSTATE_CANCELED:
                case IPP_JSTATE_ABORTED:
                    return because("the job was given up on " + options_.queue,
                                   !printerWhy.empty() ? printerWhy : state.jobReasons);
                default:
                    break;
            }
            if (state.printer == IPP_PSTATE_STOPPED) {
                return because(queue + " is stopped", printerWhy);
            }
            // Printing, and still so a moment later: a backend that cannot
            // reach its device says so as it begins to connect.
            if (state.job == IPP_JSTATE_PROCESSING && !state.troubled) {
                if (printingSince == Clock::time_point::max()) {
                    printingSince = Clock::now();
                } else if (Clock::now() - printingSince >= kSteadyPrinting) {
                    return {};
                }
            } else {
                printingSince = Clock::time_point::max();
            }
            if (!pause(deadline)) {
                break;
            }
        }
        if (state.job == IPP_JSTATE_PROCESSING) {
            return because("the job on " + options_.queue + " is not printing",
                           !state.printerMessage.empty() ? state.printerMessage
                                                         : state.printerReasons);
        }
        if (state.job == IPP_JSTATE_PENDING) {
            const std::string printerWhy =
                !state.printerMessage.empty() ? state.printerMessage : state.printerReasons;
            return because("the job " + std::to_string(jobId_) + " is still waiting on " + queue +
                               " after " + std::to_string(options_.stallTimeout.count() / 1000) +
                               " s",
                           because(jobsAhead(), printerWhy));
        }
        if (state.job == 0) {
            // Every question lost: whether it prints is not known, and a job
            // cancelled now will not print later unseen.
            return "the scheduler " + connection_.name() + " did not say how the job on " +
                   options_.queue + " is doing for " +
                   std::to_string(options_.stallTimeout.count() / 1000) + " s";
        }
        return {};
    }

    // A moment between questions, the caller's idle work going on; false
    // when the deadline has passed.
    bool pause(Clock::time_point deadline) {
        if (Clock::now() >= deadline) {
            return false;
        }
        const Clock::time_point next = Clock::now() + std::chrono::milliseconds(200);
        while (Clock::now() < next) {
            if (options_.idle) {
                options_.idle();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // The other jobs the queue is printing, as "behind job 12" ("behind jobs
    // 12, 14"); empty when the scheduler names none.
    std::string jobsAhead() {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     queueUri(options_.queue).c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                     "processing");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "job-id");
        connection_.markProgress();
        ipp_t* response = cupsDoRequest(connection_.http(), request, "/");
        std::string ids;
        int count = 0;
        if (response != nullptr && !connection_.timedOut() &&
            cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
            for (ipp_attribute_t* job = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
                 job != nullptr; job = ippFindNextAttribute(response, "job-id", IPP_TAG_INTEGER)) {
                const int id = ippGetInteger(job, 0);
                if (id > 0 && id != jobId_) {
                    ids += (count++ == 0 ? "" : ", ") + std::to_string(id);
                }
            }
        }
        ippDelete(response);
        return count == 0 ? std::string() : (count == 1 ? "behind job " : "behind jobs ") + ids;
    }

    // A cancel is worth one short try: after a timeout every wait ends at once.
    void cancelJob() {
        if (connection_.http() != nullptr && jobId_ > 0 && !connection_.timedOut()) {
            connection_.markProgress();
            cupsCancelJob2(connection_.http(), options_.queue.c_str(), jobId_, 0);
        }
        jobId_ = 0;
    }

    CupsPrinterOptions options_;
    SchedulerConnection connection_;
    int jobId_ = 0;
    bool documentOpen_ = false;
    bool failed_ = false;
    std::string cause_;
};

}  // namespace

std::unique_ptr<PrinterChannel> makeCupsPrinterChannel(CupsPrinterOptions options) {
    return std::make_unique<CupsPrinterChannel>(std::move(options));
}

CupsQueueInfo queryCupsQueue(const CupsPrinterOptions& options) {
    CupsQueueInfo info;
    if (const std::string problem = cupsLibraryProblem(); !problem.empty()) {
        info.cause = problem;
        return info;
    }
    SchedulerConnection connection(options);
    if (!connection.connect()) {
        info.cause = connection.notRunning();
        return info;
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 queueUri(options.queue).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-make-and-model");
    ipp_t* response = cupsDoRequest(connection.http(), request, "/");
    if (response == nullptr || connection.timedOut() ||
        cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        info.cause = requestCause(connection, options.queue,
                                  "gave no answer about the queue " + options.queue);
        ippDelete(response);
        return info;
    }
    info.found = true;
    // CUPS names a queue without a driver "Local Raw Printer".
    ipp_attribute_t* model = ippFindAttribute(response, "printer-make-and-model", IPP_TAG_TEXT);
    const char* name = model != nullptr ? ippGetString(model, 0, nullptr) : nullptr;
    info.raw = name != nullptr && std::string(name) == "Local Raw Printer";
    ippDelete(response);
    return info;
}

std::function<std::unique_ptr<PrinterChannel>()> printerOpenerFor(
    const std::string& queue, std::function<void()> idle, std::chrono::milliseconds stallTimeout) {
    if (queue.empty()) {
        return {};
    }
    return [queue, idle, stallTimeout]() {
        CupsPrinterOptions options;
        options.queue = queue;
        options.idle = idle;
        options.stallTimeout = stallTimeout;
        return makeCupsPrinterChannel(std::move(options));
    };
}

}  // namespace skyplot
