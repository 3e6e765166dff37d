#include "accretor/model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using accretor::AccretorState;

AccretorState startedState() {
    AccretorState state;
    accretor::startModel(state);
    return state;
}

TEST(Model, TablesComeFromTheSinglePrecisionAngles) {
    const AccretorState state = startedState();
    // The stored pi is 3.14159298, so step 36 lands just past pi.
    EXPECT_EQ(state.stepAngle[36], 3.141593f);
    EXPECT_EQ(state.stepSin[36], static_cast<float>(std::sin(static_cast<double>(3.141593f))));
    EXPECT_LT(state.stepSin[36], 0.0f);
    EXPECT_EQ(state.stepCos[0], 1.0f);
    EXPECT_EQ(state.loopProfile[0], 0.0f);
    EXPECT_EQ(state.loopProfile[16], 0.0f);
    EXPECT_FLOAT_EQ(state.loopProfile[8], 8.0f / 14.0f);
    EXPECT_FLOAT_EQ(state.aspectRatio, 35.0f / 48.0f);
    EXPECT_FLOAT_EQ(state.cosIncl, std::sqrt(0.5f));
}

TEST(Model, SizesFollowTheMassRatio) {
    struct Case {
        int massRatioTenths;
        int primaryOrbit, secondaryOrbit, discRadius, secondaryRadius, coneBaseOffset;
        float coneBaseRadius;
    };
    // Multiples of ten times the single 0.7 fall just short: 80 gives 55, not 56.
    const Case cases[] = {
        {20, 80, 160, 120, 55, 38, 39.94f},
        {5, 160, 80, 60, 111, 77, 79.94f},
        {50, 40, 200, 150, 27, 18, 19.92f},
        {25, 69, 171, 128, 48, 33, 34.48f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.massRatioTenths);
        AccretorState state = startedState();
        state.massRatioTenths = static_cast<std::int16_t>(c.massRatioTenths);
        accretor::computeSizes(state);
        EXPECT_EQ(state.primaryOrbit, c.primaryOrbit);
        EXPECT_EQ(state.secondaryOrbit, c.secondaryOrbit);
        EXPECT_EQ(state.discRadius, c.discRadius);
        EXPECT_EQ(state.secondaryRadius, c.secondaryRadius);
        EXPECT_EQ(state.coneBaseOffset, c.coneBaseOffset);
        EXPECT_NEAR(state.coneBaseRadius, c.coneBaseRadius, 0.006f);
    }
}

TEST(Model, PolarAngleCoversMinusHalfPiToThreeHalvesPi) {
    EXPECT_EQ(accretor::polarAngle(0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(accretor::polarAngle(1.0f, -1.0f), 3.0f * accretor::kPi / 4.0f);
    EXPECT_EQ(accretor::polarAngle(-1.0f, 0.0f), -accretor::kHalfPi);
    EXPECT_EQ(accretor::polarAngle(2.0f, 0.0f), accretor::kHalfPi);
    EXPECT_FLOAT_EQ(accretor::polarAngle(-1.0f, -1.0f), 5.0f * accretor::kPi / 4.0f);
    EXPECT_FLOAT_EQ(accretor::polarAngle(-1.0f, 1.0f), -accretor::kPi / 4.0f);
}

TEST(Model, GeometryAtPhaseZero) {
    AccretorState state = startedState();
    accretor::updateGeometry(state);
    EXPECT_EQ(state.primaryOffset.x, 80);
    EXPECT_EQ(state.primaryOffset.y, 0);
    EXPECT_EQ(state.secondaryOffset.x, 160);
    EXPECT_EQ(state.secondaryOffset.y, 0);
    EXPECT_EQ(state.secondaryAngle, 0.0f);
    EXPECT_EQ(state.projectedSeparation, 240.0f);
    EXPECT_EQ(state.lineTilt, 0.0f);
    EXPECT_EQ(state.sinTilt, 0.0f);
    EXPECT_FLOAT_EQ(state.apexDistance, 80.0f);
    EXPECT_EQ(state.hotSpotOffset.x, 104);
    EXPECT_EQ(state.hotSpotOffset.y, 42);
    EXPECT_EQ(state.l1Offset.x, 80);
    EXPECT_EQ(state.l1Offset.y, 0);
    EXPECT_EQ(state.primaryPoint.x, 330);
    EXPECT_EQ(state.primaryPoint.y, 175);
    EXPECT_EQ(state.hotSpotPoint.x, 226);
    EXPECT_EQ(state.hotSpotPoint.y, 144);
}

TEST(Model, GeometryAtPhaseEighteenLooksFromBelow) {
    AccretorState state = startedState();
    state.orbitPhase = 18;
    accretor::updateGeometry(state);
    EXPECT_EQ(state.primaryOffset.x, 0);
    EXPECT_EQ(state.primaryOffset.y, 57);
    EXPECT_EQ(state.secondaryOffset.x, 0);
    EXPECT_EQ(state.secondaryOffset.y, 113);
    EXPECT_EQ(state.secondaryAngle, accretor::kHalfPi);
    EXPECT_FLOAT_EQ(state.projectedSeparation, 170.0f);
    EXPECT_NEAR(state.lineTilt, std::acos(170.0 / 240.0), 1e-5);
    EXPECT_EQ(state.primaryPoint.x, 250);
    EXPECT_EQ(state.primaryPoint.y, 217);
    EXPECT_EQ(state.hotSpotPoint.x, 310);
    EXPECT_EQ(state.hotSpotPoint.y, 163);
}

// Runs stepOutburst n times, returning the last lobe colour.
int stepFrames(AccretorState& state, int n) {
    int lobe = 0;
    for (int i = 0; i < n; ++i) {
        lobe = accretor::stepOutburst(state);
    }
    return lobe;
}

bool allRings(const AccretorState& state, int colour) {
    for (auto c : state.ringColour) {
        if (c != colour) {
            return false;
        }
    }
    return true;
}

TEST(Outburst, InsideOutRunsFromTheInnerRingAndBack) {
    AccretorState state = startedState();
    EXPECT_EQ(accretor::stepOutburst(state), 9);
    accretor::startInsideOut(state);
    EXPECT_EQ(accretor::stepOutburst(state), 12);
    EXPECT_EQ(state.ringColour[9], 2);
    EXPECT_EQ(state.ringColour[8], 1);
    stepFrames(state, 9);
    EXPECT_TRUE(allRings(state, 2));
    // Decline: ring 9 dims first, ring 0 on the last frame.
    stepFrames(state, 157);
    EXPECT_EQ(state.outburstCounter, 20);
    EXPECT_EQ(stepFrames(state, 2), 12);
    EXPECT_EQ(state.ringColour[9], 1);
    EXPECT_EQ(state.ringColour[8], 2);
    EXPECT_EQ(stepFrames(state, 18), 12);
    EXPECT_EQ(state.outburstCounter, 0);
    EXPECT_TRUE(allRings(state, 1));
    EXPECT_EQ(accretor::stepOutburst(state), 9);
}

TEST(Outburst, OutsideInRunsFromTheOuterRingAndBack) {
    AccretorState state = startedState();
    accretor::startOutsideIn(state);
    accretor::stepOutburst(state);
    EXPECT_EQ(state.ringColour[0], 2);
    EXPECT_EQ(state.ringColour[1], 1);
    // Pressing I during an outside-in outburst changes nothing.
    accretor::startInsideOut(state);
    EXPECT_EQ(state.outburstCounter, -186);
    stepFrames(state, 167);
    EXPECT_EQ(state.outburstCounter, -19);
    EXPECT_EQ(state.ringColour[0], 1);
    EXPECT_EQ(state.ringColour[1], 2);
    stepFrames(state, 19);
    EXPECT_EQ(state.outburstCounter, 0);
    EXPECT_TRUE(allRings(state, 1));
}

TEST(Outburst, QuiesceCutsARiseShortAndLeavesADeclineAlone) {
    AccretorState state = startedState();
    accretor::startInsideOut(state);
    stepFrames(state, 3);  // rings 9, 8, 7 bright
    accretor::quiesce(state);
    EXPECT_EQ(state.outburstCounter, 20);
    stepFrames(state, 20);
    EXPECT_EQ(state.outburstCounter, 0);
    EXPECT_TRUE(allRings(state, 1));

    state.outburstCounter = 15;
    accretor::quiesce(state);
    EXPECT_EQ(state.outburstCounter, 15);
    state.outburstCounter = -100;
    accretor::quiesce(state);
    EXPECT_EQ(state.outburstCounter, -20);
    // The forced start ignores a running outburst; the key starts only from quiescence.
    accretor::startOutsideIn(state);
    EXPECT_EQ(state.outburstCounter, -20);
    accretor::forceOutsideIn(state);
    EXPECT_EQ(state.outburstCounter, -187);
}

}  // namespace
