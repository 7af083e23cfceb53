/*
 * Checks the geometry and fading of the link's flight animation. LinkFlightPath gives the points
 * of the curve and the panel rectangle around it; LinkFlightFrame gives the dots and the ring for
 * one moment of the flight.
 */
#include "KoravoCore/launch/link_flight_path.h"

#include <gtest/gtest.h>

namespace koravo {
namespace {

void expectNear(ScreenPoint a, ScreenPoint b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

TEST(LinkFlightPath, CurvesFromStartToEndThroughTheControlPoint) {
  const ScreenPoint s{100, 100};
  const ScreenPoint e{500, 300};
  expectNear(LinkFlightPath::point(s, e, 0), s);
  expectNear(LinkFlightPath::point(s, e, 1), e);
  // Values outside 0 to 1 are held at the nearer end of the curve.
  expectNear(LinkFlightPath::point(s, e, -3), s);
  expectNear(LinkFlightPath::point(s, e, 7), e);
  // control = (100 + 288 - 24, 100 + 36 + 24) = (364, 160); at t = 0.5: 0.25 s + 0.5 c + 0.25 e.
  expectNear(LinkFlightPath::point(s, e, 0.5), ScreenPoint{0.25 * 100 + 0.5 * 364 + 0.25 * 500, 0.25 * 100 + 0.5 * 160 + 0.25 * 300});
}

TEST(LinkFlightPath, MarginsFollowTheOtherAxis) {
  // The margin is 30 along the flight and larger across it: 60 here, and 78 in the vertical case,
  // where the width is 2 * 78 = 156 and the height 400 + 2 * 30 = 460.
  EXPECT_EQ(LinkFlightPath::panelFrame({0, 0}, {500, 0}), (ScreenRect{-30, -60, 560, 120}));   // horizontal flight
  EXPECT_EQ(LinkFlightPath::panelFrame({0, 400}, {0, 0}), (ScreenRect{-78, -30, 156, 460}));  // vertical flight
}

TEST(LinkFlightFrame, StartsWholeOnTheStartAndEndsFadedWithTheRingOut) {
  LinkFlightFrame first{{10, 20}, {300, 200}, 0};
  const auto start = first.dots();
  ASSERT_EQ(start.size(), 8U);
  for (const auto& d : start) expectNear(d.centre, ScreenPoint{10, 20});
  // The list runs from the tail to the head, so back() is the leading dot.
  EXPECT_EQ(start.back().radius, 8);
  EXPECT_EQ(start.back().opacity, 1);
  EXPECT_EQ(start.back().colour, 0);
  EXPECT_EQ(start.front().colour, 2);  // n = 7 of five colours
  EXPECT_DOUBLE_EQ(start.front().radius, 1.8);
  EXPECT_DOUBLE_EQ(start.front().opacity, 0.5 * (1 - 0.875));
  EXPECT_FALSE(first.ring());

  LinkFlightFrame last{{10, 20}, {300, 200}, 1.2};
  const auto end = last.dots();
  expectNear(end.back().centre, ScreenPoint{300, 200});
  for (const auto& d : end) EXPECT_EQ(d.opacity, 0);
  ASSERT_TRUE(last.ring());
  EXPECT_DOUBLE_EQ(last.ring()->radius, 19);
  EXPECT_DOUBLE_EQ(last.ring()->opacity, 0);

  // At 0.875 the ring is already showing while the leading dot is still fully opaque.
  EXPECT_DOUBLE_EQ(LinkFlightFrame({0, 0}, {1, 1}, 0.875).dots().back().opacity, 1);
  EXPECT_DOUBLE_EQ(LinkFlightFrame({0, 0}, {1, 1}, 0.875).ring()->radius, 13);
}

}  // namespace
}  // namespace koravo
