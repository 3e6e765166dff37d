/*
 * Builds the sorted list of chart files in one folder. A directory entry is kept when its name
 * ends in the chart suffix and it is a regular file. The kept names are then sorted by stem and
 * extension without regard to case, and the list is cut to its maximum length.
 */
#include "chart/chart_listing.h"

#include <algorithm>
#include <system_error>

namespace chart {

namespace {

constexpr std::string_view kChartSuffix = ".CHT";

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares two texts as DOS does, with letters folded to upper case; returns
// <0, 0 or >0.
int compareFolded(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes above 127 sort after the ASCII characters whether or not
        // char is signed.
        const auto ca = static_cast<unsigned char>(upper(a[i]));
        const auto cb = static_cast<unsigned char>(upper(b[i]));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

// Splits a file name into the part before its last dot and the extension.
std::pair<std::string_view, std::string_view> splitName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {name, std::string_view()};
    }
    return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

bool isChartFileName(std::string_view name) {
    if (name.size() < kChartSuffix.size()) {
        return false;
    }
    return compareFolded(name.substr(name.size() - kChartSuffix.size()), kChartSuffix) == 0;
}

// Comparing stems first puts "AB.CHT" before "AB-1.CHT"; comparing whole names would reverse them,
// as '-' sorts before '.'.
bool chartNameBefore(std::string_view a, std::string_view b) {
    const auto [stemA, extA] = splitName(a);
    const auto [stemB, extB] = splitName(b);
    if (const int c = compareFolded(stemA, stemB); c != 0) {
        return c < 0;
    }
    if (const int c = compareFolded(extA, extB); c != 0) {
        return c < 0;
    }
    // Names that differ only in case still get a fixed order, so the result doesn't depend on the
    // directory's order.
    return a < b;
}

std::vector<std::string> listChartFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    const std::filesystem::directory_iterator end;
    // A folder that can't be opened gives an empty list; an error while advancing ends the loop
    // and keeps the names found so far.
    while (!ec && it != end) {
        const std::filesystem::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        // is_regular_file follows links, so a link to a chart counts as a chart.
        if (isChartFileName(name) && entry.is_regular_file(typeError) && !typeError) {
            names.push_back(name);
        }
        it.increment(ec);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return chartNameBefore(a, b); });
    // Cut only after sorting, so the names dropped are the last in order.
    if (names.size() > kMaxChartFiles) {
        names.resize(kMaxChartFiles);
    }
    return names;
}

}  // namespace chart
