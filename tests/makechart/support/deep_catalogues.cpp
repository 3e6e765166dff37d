#include "support/deep_catalogues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#include "makechart/catalogues/ucac4_catalogue.h"

namespace makechart::testing {

namespace {

std::int16_t mmag(double m) {
    return static_cast<std::int16_t>(std::lround(m * 1000.0));
}

std::int16_t motion(double mas) {
    return static_cast<std::int16_t>(std::lround(mas * 10.0));
}

void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + p.string());
    }
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    }
}

// Text right-aligned in columns from to to (1-based) of line.
void put(std::string& line, std::size_t from, std::size_t to, const std::string& text) {
    const std::size_t width = to - from + 1;
    if (text.size() > width) {
        throw std::runtime_error("field too wide: " + text);
    }
    line.replace(to - text.size(), text.size(), text);
}

std::string fixed(double v, int width, int decimals) {
    char text[40] = {};
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, v);
    return text;
}

std::string integer(long long v, int width, bool zeros = false) {
    char text[40] = {};
    std::snprintf(text, sizeof text, zeros ? "%0*lld" : "%*lld", width, v);
    return text;
}

// Bars at the given 1-based columns.
void bars(std::string& line, std::initializer_list<std::size_t> at) {
    for (std::size_t c : at) {
        line[c - 1] = '|';
    }
}

}  // namespace

std::vector<int> writeUcac4(const std::filesystem::path& folder, std::vector<Ucac4Star> stars,
                            const Ucac4Layout& layout) {
    std::map<int, std::vector<Ucac4Record>> zones;
    for (int z : layout.empty) {
        zones[z];
    }
    std::string hpm;
    std::uint32_t number = 1000;
    for (const Ucac4Star& s : stars) {
        Ucac4Record r;
        r.raMas = static_cast<std::uint32_t>(std::llround(s.raDeg * 3.6e6));
        r.spdMas = static_cast<std::uint32_t>(std::llround((s.decDeg + 90.0) * 3.6e6));
        r.modelMag = s.modelMag > 0.0 ? mmag(s.modelMag) : kUcac4NoMagnitude;
        r.apertureMag = r.modelMag;
        if (s.apassB) {
            r.apass[0] = mmag(*s.apassB);
        }
        if (s.apassV) {
            r.apass[1] = mmag(*s.apassV);
        }
        r.starNumber = ++number;
        const int zone = ucac4Zone(s.decDeg);
        if (s.motionInSupplement) {
            r.pmRa = 32767;
            r.pmDec = 32767;
            char line[160] = {};
            std::snprintf(line, sizeof line, "%9u %3d %6zu %7ld %7ld %10u %10u %5d\n", r.starNumber,
                          zone, zones[zone].size() + 1, std::lround(s.pmRaMas * 10.0),
                          std::lround(s.pmDecMas * 10.0), r.raMas, r.spdMas, 20000);
            hpm += line;
        } else {
            r.pmRa = motion(s.pmRaMas);
            r.pmDec = motion(s.pmDecMas);
        }
        zones[zone].push_back(r);
    }
    const std::filesystem::path zoneDir = layout.nested ? folder / "u4b" : folder;
    std::filesystem::create_directories(zoneDir);
    constexpr std::size_t kEntries = static_cast<std::size_t>(kUcac4Zones) * kUcac4RaBins;
    std::string index(2 * kEntries * 4, '\0');
    std::vector<int> written;
    for (auto& [zone, records] : zones) {
        std::stable_sort(
            records.begin(), records.end(),
            [](const Ucac4Record& a, const Ucac4Record& b) { return a.raMas < b.raMas; });
        std::string bytes(records.size() * kUcac4RecordBytes, '\0');
        std::vector<std::uint32_t> count(kUcac4RaBins, 0);
        for (std::size_t i = 0; i < records.size(); ++i) {
            encodeUcac4Record(
                records[i], reinterpret_cast<unsigned char*>(bytes.data()) + i * kUcac4RecordBytes);
            ++count[std::min<std::uint32_t>(records[i].raMas / 900000u, kUcac4RaBins - 1)];
        }
        char name[8] = {};
        std::snprintf(name, sizeof name, "z%03d", zone);
        writeBytes(zoneDir / name, bytes);
        std::uint32_t before = 0;
        for (std::size_t b = 0; b < static_cast<std::size_t>(kUcac4RaBins); ++b) {
            const std::size_t k = b * kUcac4Zones + static_cast<std::size_t>(zone - 1);
            put32(index, 4 * k, before);
            put32(index, 4 * (kEntries + k), count[b]);
            before += count[b];
        }
        written.push_back(zone);
    }
    const std::filesystem::path aux = folder / "u4i";
    if (layout.index) {
        writeBytes(aux / "u4index.unf", index);
    }
    if (!hpm.empty()) {
        writeBytes(aux / "u4hpm.dat", hpm);
    }
    return written;
}

std::string tycho2MainLine(const Tycho2Star& s) {
    std::string line(206, ' ');
    put(line, 1, 4, integer(s.tyc1, 4, true));
    put(line, 6, 10, integer(s.tyc2, 5, true));
    put(line, 12, 12, "1");
    bars(line, {13,  15,  28,  41,  49,  57,  61,  65,  70,  75,  83,  91,  94,  98,  102, 106,
                110, 117, 123, 130, 136, 140, 142, 152, 165, 178, 183, 188, 194, 200, 202});
    line[13] = s.noMeanPosition ? 'X' : ' ';
    if (!s.noMeanPosition) {
        put(line, 16, 27, fixed(s.raDeg, 12, 8));
        put(line, 29, 40, fixed(s.decDeg, 12, 8));
        put(line, 42, 48, fixed(s.pmRaMas, 7, 1));
        put(line, 50, 56, fixed(s.pmDecMas, 7, 1));
        put(line, 58, 60, "  9");
        put(line, 62, 64, "  9");
        put(line, 66, 69, " 1.0");
        put(line, 71, 74, " 1.0");
        put(line, 76, 82, "1985.00");
        put(line, 84, 90, "1985.00");
        put(line, 92, 93, " 4");
    }
    if (s.bt) {
        put(line, 111, 116, fixed(*s.bt, 6, 3));
        put(line, 118, 122, "0.050");
    }
    if (s.vt) {
        put(line, 124, 129, fixed(*s.vt, 6, 3));
        put(line, 131, 135, "0.040");
    }
    put(line, 137, 139, "999");
    if (s.hip > 0) {
        put(line, 143, 148, integer(s.hip, 6));
    }
    // The observed position, 1991.5: the mean one moved back along the motion.
    const double years = -8.5;
    const double dec = s.decDeg + s.pmDecMas * years / 3.6e6;
    const double ra = s.raDeg + s.pmRaMas * years / 3.6e6 / std::cos(s.decDeg * M_PI / 180.0);
    put(line, 153, 164, fixed(s.noMeanPosition ? s.raDeg : ra, 12, 8));
    put(line, 166, 177, fixed(s.noMeanPosition ? s.decDeg : dec, 12, 8));
    put(line, 179, 182, "1.50");
    put(line, 184, 187, "1.50");
    put(line, 189, 193, " 20.0");
    put(line, 195, 199, " 20.0");
    put(line, 203, 206, "-0.1");
    return line;
}

std::string tycho2SupplementLine(const Tycho2Star& s, char mflag) {
    std::string line(122, ' ');
    put(line, 1, 4, integer(s.tyc1, 4, true));
    put(line, 6, 10, integer(s.tyc2, 5, true));
    put(line, 12, 12, "1");
    bars(line, {13, 15, 28, 41, 49, 57, 63, 69, 75, 81, 83, 90, 96, 103, 109, 113, 115});
    line[13] = s.hip > 0 ? 'H' : 'T';
    // The supplement's positions are at epoch 1991.25.
    const double years = -8.75;
    const double dec = s.decDeg + s.pmDecMas * years / 3.6e6;
    const double ra = s.raDeg + s.pmRaMas * years / 3.6e6 / std::cos(s.decDeg * M_PI / 180.0);
    put(line, 16, 27, fixed(ra, 12, 8));
    put(line, 29, 40, fixed(dec, 12, 8));
    if (s.pmRaMas != 0.0 || s.pmDecMas != 0.0) {
        put(line, 42, 48, fixed(s.pmRaMas, 7, 1));
        put(line, 50, 56, fixed(s.pmDecMas, 7, 1));
    }
    put(line, 58, 62, " 10.0");
    put(line, 64, 68, " 10.0");
    line[81] = mflag;
    if (s.bt) {
        put(line, 84, 89, fixed(*s.bt, 6, 3));
    }
    if (s.vt) {
        put(line, 97, 102, fixed(*s.vt, 6, 3));
    }
    put(line, 110, 112, "999");
    if (s.hip > 0) {
        put(line, 116, 121, integer(s.hip, 6));
    }
    return line;
}

void writeTycho2(const std::filesystem::path& folder, const std::vector<Tycho2Star>& main,
                 const std::vector<Tycho2Star>& supplement, int regionSize) {
    struct Region {
        std::vector<const Tycho2Star*> main;
        std::vector<const Tycho2Star*> supplement;
        double raMin = 360.0;
        double raMax = 0.0;
        double decMin = 90.0;
        double decMax = -90.0;
    };
    std::vector<Region> regions;
    const std::size_t size =
        regionSize > 0 ? static_cast<std::size_t>(regionSize) : main.size() + 1;
    for (std::size_t i = 0; i < main.size(); ++i) {
        if (i % size == 0) {
            regions.emplace_back();
        }
        regions.back().main.push_back(&main[i]);
    }
    if (regions.empty()) {
        regions.emplace_back();
    }
    const auto widen = [](Region& r, const Tycho2Star& s) {
        r.raMin = std::min(r.raMin, s.raDeg);
        r.raMax = std::max(r.raMax, s.raDeg);
        r.decMin = std::min(r.decMin, s.decDeg);
        r.decMax = std::max(r.decMax, s.decDeg);
    };
    for (Region& r : regions) {
        for (const Tycho2Star* s : r.main) {
            widen(r, *s);
        }
    }
    for (const Tycho2Star& s : supplement) {
        Region* home = &regions.back();
        for (Region& r : regions) {
            if (s.raDeg >= r.raMin && s.raDeg <= r.raMax && s.decDeg >= r.decMin &&
                s.decDeg <= r.decMax) {
                home = &r;
                break;
            }
        }
        home->supplement.push_back(&s);
        widen(*home, s);
    }
    std::string mainText;
    std::string supplementText;
    std::string indexText;
    long long mainLine = 1;
    long long supplementLine = 1;
    const auto indexLine = [&](const Region* r) {
        std::string line(42, ' ');
        bars(line, {8, 15, 22, 29, 36});
        put(line, 1, 7, integer(mainLine, 7));
        put(line, 9, 14, integer(supplementLine, 6));
        if (r != nullptr) {
            put(line, 16, 21, fixed(std::floor(r->raMin * 100) / 100, 6, 2));
            put(line, 23, 28, fixed(std::ceil(r->raMax * 100) / 100, 6, 2));
            put(line, 30, 35, fixed(std::floor(r->decMin * 100) / 100, 6, 2));
            put(line, 37, 42, fixed(std::ceil(r->decMax * 100) / 100, 6, 2));
        }
        indexText += line + "\r\n";
    };
    for (const Region& r : regions) {
        indexLine(&r);
        for (const Tycho2Star* s : r.main) {
            mainText += tycho2MainLine(*s) + "\r\n";
            ++mainLine;
        }
        for (const Tycho2Star* s : r.supplement) {
            supplementText += tycho2SupplementLine(*s) + "\r\n";
            ++supplementLine;
        }
    }
    indexLine(nullptr);
    writeBytes(folder / "tyc2.dat", mainText);
    if (!supplement.empty()) {
        writeBytes(folder / "suppl_1.dat", supplementText);
    }
    if (regionSize > 0) {
        writeBytes(folder / "index.dat", indexText);
    }
}

}  // namespace makechart::testing
