#include "makechart/sequence/known_variables.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string_view>

#include "makechart/catalogues/geodesic_grid.h"

namespace makechart {

namespace {

constexpr double kSameStarArcsec = 3.0;
constexpr std::int32_t kLastHip = 120416;

}  // namespace

void KnownVariables::addHip(std::int32_t hip, Variation variation) {
    if (hip > 0 && hip <= kLastHip) {
        hips_.resize(static_cast<std::size_t>(kLastHip) + 1, 0);
        std::uint8_t& at = hips_[static_cast<std::size_t>(hip)];
        at = std::max(at, static_cast<std::uint8_t>(static_cast<int>(variation) + 1));
    }
}

namespace {

// The columns needed stand at the start of a line: each line is kept up to
// this many bytes and the rest passed over, so a damaged table with a huge
// line takes no more memory than a good one.
constexpr std::size_t kKeptLineBytes = 256;

// A line of a variable table: HIP, name, type, maximum, amplitude flag,
// minimum or amplitude. False for a line that does not read.
bool readVariableLine(std::string_view line, std::int32_t& hip, Variation& variation) {
    std::array<std::string_view, 6> columns;
    std::size_t count = 0;
    std::string_view rest(line);
    while (count < columns.size()) {
        const std::size_t tab = rest.find('\t');
        columns[count++] = rest.substr(0, tab);
        if (tab == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(tab + 1);
    }
    hip = 0;
    const std::string_view number = columns[0];
    const auto r = std::from_chars(number.data(), number.data() + number.size(), hip);
    if (r.ec != std::errc() || r.ptr != number.data() + number.size() || count < 2) {
        return false;
    }
    auto magnitude = [](std::string_view text) -> std::optional<double> {
        double v = 0.0;
        const auto m = std::from_chars(text.data(), text.data() + text.size(), v);
        return text.empty() || m.ec != std::errc() || !std::isfinite(v) ? std::nullopt
                                                                        : std::optional<double>(v);
    };
    const std::string_view type = count > 2 ? columns[2] : std::string_view();
    const std::optional<double> maximum = count > 3 ? magnitude(columns[3]) : std::nullopt;
    std::optional<double> minimum = count > 5 ? magnitude(columns[5]) : std::nullopt;
    if (minimum && maximum && columns[4] == "1") {
        minimum = *maximum + std::fabs(*minimum);  // an amplitude
    }
    variation = makechart::variationOf(type, maximum, minimum);
    return true;
}

std::uint8_t codeOf(Variation variation) {
    return static_cast<std::uint8_t>(static_cast<int>(variation) + 1);
}

}  // namespace

void KnownVariables::addHipsOf(const std::filesystem::path& table,
                               const std::filesystem::path& cacheDir) {
    if (!cacheDir.empty()) {
        if (std::shared_ptr<const HipLineIndex> index = HipLineIndex::open(table, cacheDir)) {
            tables_.push_back(std::move(index));
            return;
        }
    }
    std::ifstream in(table, std::ios::binary);
    std::vector<char> block(64 * 1024);
    std::string line;
    bool cut = false;
    const auto take = [&]() {
        std::int32_t hip = 0;
        Variation variation = Variation::variable;
        if (readVariableLine(line, hip, variation)) {
            addHip(hip, variation);
        }
    };
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        std::size_t at = 0;
        while (at < got) {
            const void* found = std::memchr(block.data() + at, '\n', got - at);
            const std::size_t end =
                found == nullptr
                    ? got
                    : static_cast<std::size_t>(static_cast<const char*>(found) - block.data());
            if (!cut) {
                const std::size_t room = kKeptLineBytes - line.size();
                const std::size_t n = std::min(room, end - at);
                line.append(block.data() + at, n);
                cut = n < end - at;
            }
            if (found == nullptr) {
                break;
            }
            // A cut line keeps its first columns; a whole line may end in CR.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            take();
            line.clear();
            cut = false;
            at = end + 1;
        }
    }
    if (!line.empty()) {
        take();  // the last line, without an end
    }
}

std::uint8_t KnownVariables::indexedCode(std::int32_t hip) const {
    std::uint8_t code = 0;
    if (hip <= 0 || hip > kLastHip) {
        return code;
    }
    // Each of the star's lines read as the scan reads it: its first bytes up
    // to the line's end, a CR before that end taken off.
    for (const auto& index : tables_) {
        const auto [first, last] = index->linesOf(hip);
        for (const HipLineIndex::Line* l = first; l != last; ++l) {
            const auto [start, ended] = index->lineStart(*l, kKeptLineBytes);
            std::string_view text = start;
            if (ended && !text.empty() && text.back() == '\r') {
                text.remove_suffix(1);
            }
            std::int32_t number = 0;
            Variation variation = Variation::variable;
            if (readVariableLine(text, number, variation) && number == hip) {
                code = std::max(code, codeOf(variation));
            }
        }
    }
    return code;
}

void KnownVariables::addPlace(double raDeg, double decDeg, Variation variation) {
    places_.push_back({{raDeg, decDeg}, variation});
}

Variation KnownVariables::variationOf(const CatalogueStar& star) const {
    Variation v = Variation::constant;
    std::uint8_t code = 0;
    if (star.hip > 0 && static_cast<std::size_t>(star.hip) < hips_.size()) {
        code = hips_[static_cast<std::size_t>(star.hip)];
    }
    if (!tables_.empty()) {
        code = std::max(code, indexedCode(star.hip));
    }
    if (code > 0) {
        v = static_cast<Variation>(code - 1);
    }
    if (places_.empty()) {
        return v;
    }
    const Vec3 u = unitVector(star.raDeg, star.decDeg);
    const double cosNear = std::cos(kSameStarArcsec / 3600.0 * M_PI / 180.0);
    for (const Place& p : places_) {
        if (dot(u, unitVector(p.point.raDeg, p.point.decDeg)) >= cosNear) {
            v = stronger(v, p.variation);
        }
    }
    return v;
}

bool KnownVariables::contains(const CatalogueStar& star) const {
    return variationOf(star) != Variation::constant;
}

}  // namespace makechart
