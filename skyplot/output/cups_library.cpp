#include "skyplot/output/cups_library.h"

#include <cups/cups.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

namespace skyplot {

namespace {

constexpr const char* kCupsLibrary = "libcups.so.2";

void* cupsLibrary() {
    // Loaded once, and kept until the process ends.
    static void* const library = ::dlopen(kCupsLibrary, RTLD_NOW | RTLD_LOCAL);
    return library;
}

// The library's own function of that name, or null without the library.
template <typename Function>
Function* cupsFunction(const char* name) {
    void* library = cupsLibrary();
    return library != nullptr ? reinterpret_cast<Function*>(::dlsym(library, name)) : nullptr;
}

}  // namespace

bool cupsLibraryLoaded() {
    return cupsLibrary() != nullptr;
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

int ippGetInteger(ipp_attribute_t* attr, int element) {
    LYRAN_CUPS_FORWARD(ippGetInteger, 0, attr, element);
}

ipp_status_t ippGetStatusCode(ipp_t* ipp) {
    LYRAN_CUPS_FORWARD(ippGetStatusCode, IPP_STATUS_ERROR_INTERNAL, ipp);
}

const char* ippGetString(ipp_attribute_t* attr, int element, const char** language) {
    LYRAN_CUPS_FORWARD(ippGetString, nullptr, attr, element, language);
}

}  // extern "C"
