// The secondary star, the white dwarf and the hot spot painted from kept runs
// against the outline and the fill drawn each time: the same pixels for every
// size, tilt and colour, at centres between pixels, near and across the
// viewport's edges, and over pixels of the ellipse's own colour.
#include "accretor/filled_ellipse.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/demo_rig.h"

namespace {

using accretor::EllipseShape;

// What lies under the ellipse: the cleared viewport crossed by lines of other
// colours, and with ownColour a line of the ellipse's colour through its box.
void drawUnder(DemoRig& rig, int colour, double cx, double cy, bool ownColour) {
    rig.screen.clearScreen(1);
    rig.screen.drawLine(0, 0, 499, 349, 9);
    rig.screen.drawLine(0, 175, 499, 170, 2);
    rig.screen.drawLine(cx - 40, cy + 3, cx + 40, cy - 2, 8);
    if (ownColour) {
        rig.screen.drawLine(cx - 1, cy - 50, cx + 2, cy + 50, colour);
    }
}

TEST(FilledEllipseStamp, SamePixelsAsOutlineAndFillForEverySizeTiltColourAndPlace) {
    int stamped = 0;
    int drawn = 0;
    const double radii[] = {0.0, 1.0, 2.0, 3.0, 3.5, 7.0, 18.0, 33.0, 60.0, 130.0};
    const double aspects[] = {0.25, 0.4, 0.7, 1.0, 1.3, 2.5};
    // Centres between pixels, inside, at and across the viewport's edges.
    const double places[][2] = {{250.0, 175.0}, {80.5, 60.49},   {3.4, 170.5},  {496.6, 20.2},
                                {300.7, 4.5},   {200.2, 345.51}, {-6.0, 100.0}, {260.0, 352.0}};
    for (const int colour : {7, 13, 14}) {
        for (const double radius : radii) {
            for (const double aspect : aspects) {
                const EllipseShape shape{radius, aspect, colour};
                DemoRig drawing;
                DemoRig stamping;
                accretor::FilledEllipseStamp stamp;
                for (const auto& place : places) {
                    for (const bool ownColour : {false, true}) {
                        SCOPED_TRACE(testing::Message()
                                     << "colour " << colour << ", radius " << radius << ", aspect "
                                     << aspect << ", at " << place[0] << ", " << place[1]
                                     << (ownColour ? ", over its colour" : ""));
                        drawUnder(drawing, colour, place[0], place[1], ownColour);
                        drawUnder(stamping, colour, place[0], place[1], ownColour);
                        accretor::drawFilledEllipse(drawing.screen, shape, place[0], place[1]);
                        stamp.draw(stamping.screen, shape, place[0], place[1]);
                        ASSERT_EQ(stamping.screen.page(stamping.screen.drawnPage()),
                                  drawing.screen.page(drawing.screen.drawnPage()));
                        (stamp.stamped() ? stamped : drawn) += 1;
                    }
                }
            }
        }
    }
    // Both ways are taken often: the runs where the conditions hold, the
    // outline and fill across edges, over the own colour and for the largest.
    EXPECT_GT(stamped, 300);
    EXPECT_GT(drawn, 300);
}

TEST(FilledEllipseStamp, ACopyMakesItsRunsAgainAndAnOtherShapeReplacesThem) {
    DemoRig drawing;
    DemoRig stamping;
    accretor::FilledEllipseStamp first;
    const EllipseShape small{3.0, 0.6, 7};
    const EllipseShape large{25.0, 0.6, 14};
    first.draw(stamping.screen, small, 100.3, 80.0);
    accretor::FilledEllipseStamp copy(first);
    copy.draw(stamping.screen, large, 300.0, 200.6);
    first.draw(stamping.screen, large, 150.0, 250.0);
    copy = first;
    copy.draw(stamping.screen, small, 400.5, 60.5);
    EXPECT_TRUE(copy.stamped());
    accretor::drawFilledEllipse(drawing.screen, small, 100.3, 80.0);
    accretor::drawFilledEllipse(drawing.screen, large, 300.0, 200.6);
    accretor::drawFilledEllipse(drawing.screen, large, 150.0, 250.0);
    accretor::drawFilledEllipse(drawing.screen, small, 400.5, 60.5);
    EXPECT_EQ(stamping.screen.page(stamping.screen.drawnPage()),
              drawing.screen.page(drawing.screen.drawnPage()));
}

}  // namespace
