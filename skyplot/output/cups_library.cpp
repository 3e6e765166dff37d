#include "skyplot/output/cups_library.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/regular_file.h"
#include "base/shared_object.h"

namespace skyplot {

namespace {

constexpr const char* kCupsLibrary = "libcups.so.2";

// The calls the program makes, each of which the library must have: every
// function forwarded below is named here too.
constexpr const char* kCupsCalls[] = {
    "cupsServer", "ippPort", "cupsEncryption", "httpConnect2", "httpSetTimeout", "httpClose",
    "cupsCreateJob", "cupsStartDocument", "cupsWriteRequestData", "cupsFinishDocument",
    "cupsCancelJob2", "cupsLastError", "cupsLastErrorString", "cupsUser", "httpAssembleURI",
    "ippNewRequest", "ippAddString", "ippAddInteger", "ippDelete", "cupsDoRequest",
    "cupsGetResponse", "ippFindAttribute", "ippGetInteger", "ippGetStatusCode", "ippGetString",
    "ippGetCount", "httpStatus", "pwgMediaForSize", "ippFindNextAttribute",
};

// The file the dynamic loader would take for the name: the folders of
// LD_LIBRARY_PATH, then the loader's cache (/etc/ld.so.cache), then the usual
// library folders. Empty when none holds it.
std::string libraryFile(const std::string& name) {
    std::error_code ec;
    if (const char* path = std::getenv("LD_LIBRARY_PATH"); path != nullptr) {
        std::string_view folders(path);
        while (!folders.empty()) {
            const std::size_t colon = folders.find(':');
            const std::string folder(folders.substr(0, colon));
            folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
            const std::filesystem::path file = std::filesystem::path(folder.empty() ? "." : folder) / name;
            if (std::filesystem::exists(file, ec)) {
                return file.string();
            }
        }
    }
    // The cache: a header of 48 bytes ("glibc-ld.so.cache1.1", the number of
    // entries), then entries of 24 bytes whose second and third words are the
    // offsets of the name and of the file, from the start of the cache.
    const int fd = lyran::openRegularFile("/etc/ld.so.cache");
    if (fd >= 0) {
        std::string cache;
        char buffer[65536];
        ssize_t got = 0;
        while (cache.size() < (std::size_t{64} << 20) &&
               (got = ::read(fd, buffer, sizeof buffer)) > 0) {
            cache.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
        constexpr std::string_view kMagic = "glibc-ld.so.cache1.1";
        constexpr std::size_t kHeader = 48;
        constexpr std::size_t kEntry = 24;
        auto word = [&cache](std::size_t at) {
            std::uint32_t value = 0;
            std::memcpy(&value, cache.data() + at, sizeof value);
            return value;
        };
        auto text = [&cache](std::uint32_t at) {
            return at < cache.size() ? std::string(cache.c_str() + at) : std::string();
        };
        if (cache.size() >= kHeader && cache.starts_with(kMagic)) {
            const std::uint64_t count = word(20);
            for (std::uint64_t k = 0; k < count && kHeader + (k + 1) * kEntry <= cache.size(); ++k) {
                const std::size_t entry = kHeader + static_cast<std::size_t>(k) * kEntry;
                if (text(word(entry + 4)) == name) {
                    const std::string file = text(word(entry + 8));
                    // The cache may list other machines' libraries first.
                    if (std::filesystem::exists(file, ec) && lyran::sharedObjectProblem(file) !=
                                                                  "not a shared object for this machine") {
                        return file;
                    }
                }
            }
        }
    }
    for (const char* folder : {"/usr/lib/" LYRAN_MULTIARCH, "/lib/" LYRAN_MULTIARCH, "/usr/lib64",
                               "/lib64", "/usr/lib", "/lib"}) {
        const std::filesystem::path file = std::filesystem::path(folder) / name;
        if (std::filesystem::exists(file, ec)) {
            return file.string();
        }
    }
    return {};
}

struct CupsLibrary {
    void* handle = nullptr;
    std::string problem;  // why it cannot be used; empty when it can
};

const CupsLibrary& cupsLibrary() {
    // Loaded once, and kept until the process ends.
    static const CupsLibrary library = [] {
        CupsLibrary loaded;
        const std::string file = libraryFile(kCupsLibrary);
        if (file.empty()) {
            loaded.problem = std::string(kCupsLibrary) + " is not installed";
            return loaded;
        }
        // A library cut short would be mapped past its end: a bus error.
        if (const std::string damage = lyran::sharedObjectProblem(file); !damage.empty()) {
            loaded.problem = file + " is damaged (" + damage + ")";
            return loaded;
        }
        loaded.handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (loaded.handle == nullptr) {
            const char* why = ::dlerror();
            loaded.problem = why != nullptr ? why : file + " cannot be loaded";
            return loaded;
        }
        for (const char* call : kCupsCalls) {
            if (::dlsym(loaded.handle, call) == nullptr) {
                loaded.problem = file + " is not a whole CUPS library: it has no " + call;
                loaded.handle = nullptr;
                break;
            }
        }
        return loaded;
    }();
    return library;
}

// The library's own function of that name, or null without the library.
template <typename Function>
Function* cupsFunction(const char* name) {
    void* library = cupsLibrary().handle;
    return library != nullptr ? reinterpret_cast<Function*>(::dlsym(library, name)) : nullptr;
}

}  // namespace

bool cupsLibraryLoaded() {
    return cupsLibrary().handle != nullptr;
}

std::string cupsLibraryProblem() {
    return cupsLibrary().problem;
}

}  // namespace skyplot

// Each call: the library's function when there is one, otherwise the answer
// of a scheduler that cannot be reached.
#define LYRAN_CUPS_FORWARD(name, fallback, ...)                                \
    static auto* const forward = skyplot::cupsFunction<decltype(name)>(#name); \
    if (forward == nullptr) {                                                  \
        return fallback;                                                       \
    }                                                                          \
    return forward(__VA_ARGS__)

extern "C" {

const char* cupsServer(void) {
    LYRAN_CUPS_FORWARD(cupsServer, "localhost");
}

int ippPort(void) {
    LYRAN_CUPS_FORWARD(ippPort, 631);
}

http_encryption_t cupsEncryption(void) {
    LYRAN_CUPS_FORWARD(cupsEncryption, HTTP_ENCRYPTION_IF_REQUESTED);
}

http_t* httpConnect2(const char* host, int port, http_addrlist_t* addrlist, int family,
                     http_encryption_t encryption, int blocking, int msec, int* cancel) {
    LYRAN_CUPS_FORWARD(httpConnect2, nullptr, host, port, addrlist, family, encryption, blocking,
                       msec, cancel);
}

void httpSetTimeout(http_t* http, double timeout, http_timeout_cb_t cb, void* user_data) {
    LYRAN_CUPS_FORWARD(httpSetTimeout, void(), http, timeout, cb, user_data);
}

void httpClose(http_t* http) {
    LYRAN_CUPS_FORWARD(httpClose, void(), http);
}

int cupsCreateJob(http_t* http, const char* name, const char* title, int num_options,
                  cups_option_t* options) {
    LYRAN_CUPS_FORWARD(cupsCreateJob, 0, http, name, title, num_options, options);
}

http_status_t cupsStartDocument(http_t* http, const char* name, int job_id, const char* docname,
                                const char* format, int last_document) {
    LYRAN_CUPS_FORWARD(cupsStartDocument, HTTP_STATUS_ERROR, http, name, job_id, docname, format,
                       last_document);
}

http_status_t cupsWriteRequestData(http_t* http, const char* buffer, size_t length) {
    LYRAN_CUPS_FORWARD(cupsWriteRequestData, HTTP_STATUS_ERROR, http, buffer, length);
}

ipp_status_t cupsFinishDocument(http_t* http, const char* name) {
    LYRAN_CUPS_FORWARD(cupsFinishDocument, IPP_STATUS_ERROR_INTERNAL, http, name);
}

ipp_status_t cupsCancelJob2(http_t* http, const char* name, int job_id, int purge) {
    LYRAN_CUPS_FORWARD(cupsCancelJob2, IPP_STATUS_ERROR_INTERNAL, http, name, job_id, purge);
}

ipp_status_t cupsLastError(void) {
    LYRAN_CUPS_FORWARD(cupsLastError, IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
}

const char* cupsLastErrorString(void) {
    LYRAN_CUPS_FORWARD(cupsLastErrorString, "libcups cannot be loaded");
}

const char* cupsUser(void) {
    LYRAN_CUPS_FORWARD(cupsUser, "anonymous");
}

http_uri_status_t httpAssembleURI(http_uri_coding_t encoding, char* uri, int urilen,
                                  const char* scheme, const char* username, const char* host,
                                  int port, const char* resource) {
    LYRAN_CUPS_FORWARD(httpAssembleURI, HTTP_URI_STATUS_BAD_ARGUMENTS, encoding, uri, urilen,
                       scheme, username, host, port, resource);
}

// The formatted form, as libcups makes it: the resource formatted first.
http_uri_status_t httpAssembleURIf(http_uri_coding_t encoding, char* uri, int urilen,
                                   const char* scheme, const char* username, const char* host,
                                   int port, const char* resourcef, ...) {
    char resource[1024];
    va_list arguments;
    va_start(arguments, resourcef);
    const int length = std::vsnprintf(resource, sizeof resource, resourcef, arguments);
    va_end(arguments);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof resource) {
        if (uri != nullptr && urilen > 0) {
            *uri = '\0';
        }
        return HTTP_URI_STATUS_OVERFLOW;
    }
    return httpAssembleURI(encoding, uri, urilen, scheme, username, host, port, resource);
}

ipp_t* ippNewRequest(ipp_op_t op) {
    LYRAN_CUPS_FORWARD(ippNewRequest, nullptr, op);
}

ipp_attribute_t* ippAddString(ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag, const char* name,
                              const char* language, const char* value) {
    LYRAN_CUPS_FORWARD(ippAddString, nullptr, ipp, group, value_tag, name, language, value);
}

pwg_media_t* pwgMediaForSize(int width, int length) {
    LYRAN_CUPS_FORWARD(pwgMediaForSize, nullptr, width, length);
}

void ippDelete(ipp_t* ipp) {
    LYRAN_CUPS_FORWARD(ippDelete, void(), ipp);
}

ipp_t* cupsDoRequest(http_t* http, ipp_t* request, const char* resource) {
    LYRAN_CUPS_FORWARD(cupsDoRequest, nullptr, http, request, resource);
}

ipp_t* cupsGetResponse(http_t* http, const char* resource) {
    LYRAN_CUPS_FORWARD(cupsGetResponse, nullptr, http, resource);
}

ipp_attribute_t* ippFindAttribute(ipp_t* ipp, const char* name, ipp_tag_t value_tag) {
    LYRAN_CUPS_FORWARD(ippFindAttribute, nullptr, ipp, name, value_tag);
}

ipp_attribute_t* ippFindNextAttribute(ipp_t* ipp, const char* name, ipp_tag_t value_tag) {
    LYRAN_CUPS_FORWARD(ippFindNextAttribute, nullptr, ipp, name, value_tag);
}

int ippGetInteger(ipp_attribute_t* attr, int element) {
    LYRAN_CUPS_FORWARD(ippGetInteger, 0, attr, element);
}

ipp_attribute_t* ippAddInteger(ipp_t* ipp, ipp_tag_t group, ipp_tag_t value_tag, const char* name,
                               int value) {
    LYRAN_CUPS_FORWARD(ippAddInteger, nullptr, ipp, group, value_tag, name, value);
}

int ippGetCount(ipp_attribute_t* attr) {
    LYRAN_CUPS_FORWARD(ippGetCount, 0, attr);
}

const char* httpStatus(http_status_t status) {
    LYRAN_CUPS_FORWARD(httpStatus, "unknown", status);
}

ipp_status_t ippGetStatusCode(ipp_t* ipp) {
    LYRAN_CUPS_FORWARD(ippGetStatusCode, IPP_STATUS_ERROR_INTERNAL, ipp);
}

const char* ippGetString(ipp_attribute_t* attr, int element, const char** language) {
    LYRAN_CUPS_FORWARD(ippGetString, nullptr, attr, element, language);
}

}  // extern "C"
