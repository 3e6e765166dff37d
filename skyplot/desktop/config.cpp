#include "skyplot/desktop/config.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/printable_text.h"
#include "base/regular_file.h"

namespace skyplot {

namespace {

// Larger files are not configuration files of ours.
constexpr std::uintmax_t kMaxConfigBytes = 64 * 1024;

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::filesystem::path folderValue(std::string_view value, const std::filesystem::path& home) {
    if (value == "~") {
        return home;
    }
    if (value.starts_with("~/")) {
        return home / std::filesystem::path(value.substr(2));
    }
    const std::filesystem::path path{std::string(value)};
    return path.is_absolute() ? path : home / path;
}

// A CUPS queue name: printable characters other than space, "/", "\", "#" and quotes.
bool isQueueName(std::string_view name) {
    if (name.empty() || name.size() > 127) {
        return false;
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u == 127 || c == '/' || c == '\\' || c == '#' || c == '\'' || c == '"') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::filesystem::path homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && std::filesystem::path(home).is_absolute()) {
        return home;
    }
    const passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr && entry->pw_dir != nullptr &&
        std::filesystem::path(entry->pw_dir).is_absolute()) {
        return entry->pw_dir;
    }
    return {};
}

std::filesystem::path configFilePath(const std::filesystem::path& home) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && std::filesystem::path(xdg).is_absolute()) {
        return std::filesystem::path(xdg) / "lyran" / "skyplot.conf";
    }
    if (home.empty()) {
        return {};
    }
    return home / ".config" / "lyran" / "skyplot.conf";
}

Config parseConfig(std::string_view text, const std::string& fileName,
                   const std::filesystem::path& home, std::ostream& problems) {
    Config config;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        const std::string_view line = trimmed(raw);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        auto report = [&](const std::string& what) {
            problems << "skyplot: " << lyran::printableText(fileName) << ":" << lineNumber << ": "
                     << lyran::printableText(what) << ", ignored\n";
        };
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            report("not a \"key = value\" line");
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key.empty()) {
            report("no key before \"=\"");
            continue;
        }
        if (key == "chart-folder") {
            if (value.empty()) {
                report("chart-folder without a folder");
            } else if (home.empty() && !std::filesystem::path(std::string(value)).is_absolute()) {
                report("chart-folder is relative and there is no home folder");
            } else {
                config.chartFolder = folderValue(value, home);
            }
        } else if (key == "printer") {
            if (!isQueueName(value)) {
                report("printer \"" + std::string(value) + "\" is not a CUPS queue name");
            } else {
                config.printerQueue = value;
            }
        } else if (key == "printer-format") {
            if (value == "escp") {
                config.printerFormat = PrinterFormat::Escp;
            } else if (value == "pdf") {
                config.printerFormat = PrinterFormat::Pdf;
            } else {
                report("printer-format \"" + std::string(value) + "\" is not escp or pdf");
            }
        } else {
            report("unknown key \"" + std::string(key) + "\"");
        }
    }
    return config;
}

Config readConfigFile(const std::filesystem::path& file, const std::filesystem::path& home,
                      std::ostream& problems) {
    if (file.empty()) {
        return {};
    }
    // Only a regular file is read: a pipe under the name would wait for ever.
    bool notRegular = false;
    const int fd = lyran::openRegularFile(file.c_str(), &notRegular);
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR) && !notRegular) {
        return {};
    }
    if (fd < 0 && notRegular) {
        problems << "skyplot: " << lyran::printableText(file.string())
                 << ": not a regular file, ignored\n";
        return {};
    }
    std::string text;
    bool readable = fd >= 0;
    char buffer[4096];
    while (readable && text.size() <= kMaxConfigBytes) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        readable = got >= 0;
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (!readable) {
        problems << "skyplot: " << lyran::printableText(file.string())
                 << ": cannot be read, ignored\n";
        return {};
    }
    if (text.size() > kMaxConfigBytes) {
        problems << "skyplot: " << lyran::printableText(file.string()) << ": larger than "
                 << kMaxConfigBytes << " bytes, ignored\n";
        return {};
    }
    return parseConfig(text, file.string(), home, problems);
}

std::string chosenPrinterQueue(const Config& config) {
    const char* named = std::getenv("LYRAN_PRINTER");
    if (named != nullptr) {
        return named;
    }
    return config.printerQueue;
}

}  // namespace skyplot
