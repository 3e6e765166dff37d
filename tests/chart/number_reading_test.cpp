// The quick ways of reading numbers give what the reference reading gives:
// the rounded integers of the star fields and the number fed in pieces, on
// the fuzz corpus's lines and on random texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/numbers.h"
#include "chart/chart_text.h"
#include "chart/lettering_stream.h"

namespace chart {
namespace {

// Every field of every line of the corpus files, and every suffix of the
// short ones (so numbers start at every position).
std::vector<std::string> corpusTexts() {
    std::vector<std::string> texts;
    const std::filesystem::path corpus =
        std::filesystem::path(LYRAN_SOURCE_DIR) / "tests/fuzz/corpus";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        std::size_t start = 0;
        while (start <= content.size()) {
            std::size_t end = content.find_first_of(" \n=@", start);
            if (end == std::string::npos) {
                end = content.size();
            }
            const std::string field = content.substr(start, end - start);
            texts.push_back(field);
            for (std::size_t i = 1; i < field.size() && field.size() < 40; ++i) {
                texts.push_back(field.substr(i));
            }
            start = end + 1;
        }
    }
    return texts;
}

// Random texts made mostly of number characters, some very long.
std::vector<std::string> randomTexts() {
    std::mt19937 random(20261221);
    const std::string alphabet = "0123456789000555.....eE+-- x";
    std::vector<std::string> texts;
    for (int n = 0; n < 200000; ++n) {
        const std::size_t length = n % 1000 == 0 ? 700 + random() % 2000 : random() % 24;
        std::string text;
        for (std::size_t i = 0; i < length; ++i) {
            text.push_back(alphabet[random() % alphabet.size()]);
        }
        texts.push_back(text);
    }
    // Halves and near-halves at the edges of the fast reading.
    for (const char* text : {"2.5",
                             "3.5",
                             "-2.5",
                             "-3.5",
                             "2.500000",
                             "2.5000001",
                             "2.4999999",
                             "0.5",
                             "-0.5",
                             "2147483647.5",
                             "2147483648",
                             "-2147483648.5",
                             "32767.5",
                             "-32768.5",
                             "1.000001",
                             "12345678.499999",
                             "12345678.500001",
                             "0000000000000000000000002.5",
                             "+.5",
                             "-.",
                             "5.e3",
                             "5e",
                             "5e+",
                             "7.25E-1"}) {
        texts.emplace_back(text);
    }
    return texts;
}

bool sameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(NumberReading, RoundedIntegersAreThoseOfTheReferenceReading) {
    for (const auto& texts : {corpusTexts(), randomTexts()}) {
        ASSERT_GT(texts.size(), 1000u);
        for (const std::string& text : texts) {
            const double reference = numberFromText(text);
            ASSERT_EQ(roundedInt32FromText(text), num::roundToInt32(reference)) << text;
            ASSERT_EQ(roundedInt16FromText(text), num::roundToInt16(reference)) << text;
        }
    }
}

TEST(NumberReading, ANumberFedInPiecesReadsAsTheWholeText) {
    for (const auto& texts : {corpusTexts(), randomTexts()}) {
        for (const std::string& text : texts) {
            NumberScan scan;
            for (const char c : text) {
                scan.feed(c);
            }
            ASSERT_TRUE(sameDouble(scan.value(), numberFromText(text))) << text;
        }
    }
    // Leading zeros beyond any buffer, digits beyond what a double holds.
    const std::vector<std::string> long_texts = {
        std::string(3000000, '0') + "7.5",        "0." + std::string(2000000, '0') + "3e2000003",
        "-" + std::string(5000, '9') + "e-4990",  std::string(400, '1') + "e-600",
        "1" + std::string(1500, '0') + "1e-1500", "2." + std::string(900, '0') + "1"};
    for (const std::string& text : long_texts) {
        NumberScan scan;
        for (const char c : text) {
            scan.feed(c);
        }
        EXPECT_TRUE(sameDouble(scan.value(), numberFromText(text))) << text.size();
    }
}

}  // namespace
}  // namespace chart
