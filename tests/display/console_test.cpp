#include <gtest/gtest.h>

#include "display/display.h"
#include "display/headless.h"

namespace {

TEST(Console, PrintNumberPadsWithSignAndBlank) {
    display::HeadlessBackend backend;
    display::Display screen(backend);
    screen.printNumber(12);
    screen.printNumber(-5);
    EXPECT_EQ(screen.rowText(1).substr(0, 8), " 12 -5  ");
}

}  // namespace
