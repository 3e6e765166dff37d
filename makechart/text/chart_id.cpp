#include "makechart/text/chart_id.h"

#include <cstdint>

#include "chart/photometry_table.h"

namespace makechart {

namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// A frame line has "frame" at the first or second place of its text, as the
// chart reader finds it.
bool isFrameLine(std::string_view line) {
    std::size_t first = 0;
    while (first < line.size() && line[first] == ' ') {
        ++first;
    }
    const std::size_t at = line.find("frame", first);
    return at == first || at == first + 1;
}

// The line without its " ID XXXXXXX" token (the one findChartId reads).
std::string withoutId(std::string_view line) {
    const std::optional<std::string> id = chart::findChartId(line);
    if (!id) {
        return std::string(line);
    }
    const std::string token = "ID " + *id;
    std::size_t at = line.find(token);
    while (at != std::string_view::npos && at > 0 && line[at - 1] != ' ') {
        at = line.find(token, at + 1);
    }
    if (at == std::string_view::npos) {
        return std::string(line);
    }
    std::size_t from = at;
    while (from > 0 && line[from - 1] == ' ') {
        --from;  // the spaces before it go with it
    }
    std::string out(line.substr(0, from));
    out += line.substr(at + token.size());
    return out;
}

// FNV-1a, 64 bits.
struct Hash {
    std::uint64_t value = 0xcbf29ce484222325ull;
    void add(std::string_view bytes) {
        for (char c : bytes) {
            value ^= static_cast<unsigned char>(c);
            value *= 0x100000001b3ull;
        }
    }
};

}  // namespace

std::string chartIdOf(std::string_view text) {
    Hash hash;
    bool inHeadings = true;
    bool afterFrame = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (inHeadings) {
            hash.add(withoutId(line));
            if (afterFrame) {
                inHeadings = false;  // the line after the frame line was the last heading
            } else if (isFrameLine(line)) {
                afterFrame = true;
            }
        } else {
            hash.add(line);
        }
        hash.add("\n");
        start = end + 1;
    }
    // The top 35 bits, five at a time; the top bits of FNV-1a mix best.
    std::string id;
    for (std::size_t k = 0; k < kChartIdLength; ++k) {
        id += kAlphabet[(hash.value >> (59 - 5 * k)) & 31u];
    }
    return id;
}

std::string withChartId(std::string text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + start, end - start);
        if (isFrameLine(line)) {
            const std::size_t at = line.find(kChartIdPlaceholder);
            if (at == std::string_view::npos) {
                return text;
            }
            const std::string id = chartIdOf(text);
            text.replace(start + at + 3, kChartIdLength, id);
            return text;
        }
        start = end + 1;
    }
    return text;
}

}  // namespace makechart
