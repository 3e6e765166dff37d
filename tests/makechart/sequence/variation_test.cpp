// Which catalogue variables may be comparison stars: the range decides when
// the catalogue gives one, the type when it does not; and ranges written as
// observers write them.
#include "makechart/sequence/variation.h"

#include <gtest/gtest.h>

#include "makechart/catalogues/range_text.h"
#include "makechart/catalogues/variable_table.h"
#include "support/installed_stars.h"

namespace makechart {
namespace {

TEST(Variation, RangeFirstThenType) {
    struct Case {
        const char* type;
        std::optional<double> maximum;
        std::optional<double> minimum;
        Variation expected;
    };
    const Case cases[] = {
        // The package's classic comparisons of delta Cep vary by hundredths.
        {"E:", 3.50, 3.54, Variation::microVariable},     // zeta Cep
        {"DSCTC", 4.15, 4.21, Variation::microVariable},  // eps Cep
        {"BCEP", 3.12, 3.17, Variation::microVariable},   // beta Cep
        {"DCEP", 3.48, 4.37, Variation::variable},        // delta Cep
        {"SDOR", 3.0, 6.0, Variation::variable},          // P Cyg
        {"LB", 4.79, 4.89, Variation::variable},          // a tenth exactly
        {"LB", 4.79, 4.88, Variation::microVariable},
        {"ELL", 5.0, 5.3, Variation::variable},  // a range beats a small type
        // Without a range the type decides.
        {"EA/SD", 7.0, std::nullopt, Variation::variable},
        {"M:", std::nullopt, std::nullopt, Variation::variable},
        {"UGSS+E", 8.0, std::nullopt, Variation::variable},
        {"CEP(B)", std::nullopt, std::nullopt, Variation::variable},
        {"DSCTC", 6.0, std::nullopt, Variation::microVariable},
        {"ACV", std::nullopt, std::nullopt, Variation::microVariable},
        {"", std::nullopt, std::nullopt, Variation::microVariable},
        // Listed as constant.
        {"CST", 9.43, std::nullopt, Variation::constant},
        {"CST:", 6.59, std::nullopt, Variation::constant},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(variationOf(c.type, c.maximum, c.minimum), c.expected)
            << c.type << " " << c.maximum.value_or(-1) << " " << c.minimum.value_or(-1);
    }
    EXPECT_EQ(stronger(Variation::microVariable, Variation::variable), Variation::variable);
    EXPECT_EQ(stronger(Variation::constant, Variation::microVariable), Variation::microVariable);
}

TEST(RangeText, RangesAsObserversWriteThem) {
    struct Case {
        const char* maximum;
        const char* minimum;
        bool amplitude;
        const char* system;
        const char* expected;
    };
    const Case cases[] = {
        {"3.", "6.", false, "V", "3.0-6.0V"},  // P Cyg in the package's table
        {"5.8", "15.2", false, "V", "5.8-15.2V"},  {"10.92", "0.67", true, "V", "10.92(0.67)V"},
        {"<6.", "21.", false, "V", "<6.0-21.0V"},  {"12.", "", false, "p", "12.0p"},
        {"7.6:", "9.", false, " V ", "7.6:-9.0V"}, {"", "6.", false, "V", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(observerRange(c.maximum, c.minimum, c.amplitude, c.system), c.expected);
    }
    EXPECT_EQ(observerMagnitude("14."), "14.0");
    EXPECT_EQ(observerMagnitude("3.:"), "3.0:");
    EXPECT_EQ(observerMagnitude("."), ".");
    EXPECT_EQ(observerMagnitude("15"), "15");
}

TEST(RangeText, PCygniFromThePackagesTable) {
    REQUIRE_INSTALLED_STARS();
    const std::optional<VariableStar> p =
        findVariableIn(testing::installedStars() / "gcvs_hip_part.dat", "P Cyg");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->range, "3.0-6.0V");
    EXPECT_EQ(variationOf(p->type, p->maximum, p->minimum), Variation::variable);
}

}  // namespace
}  // namespace makechart
