// The geometry of the link flight: the curved path from the heads-up panel to the new browser tab, the
// panel that holds it, and what one frame of the comet-like trail draws.
#pragma once

#include "KoravoCore/launch/browser_tab.h"

#include <array>
#include <optional>
#include <vector>

namespace koravo {

struct FlightColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  bool operator==(const FlightColor&) const = default;
};

// The agent glow gradient, in its stored order.
inline constexpr std::array<FlightColor, 5> glowGradientColors{
    FlightColor{0.36, 0.62, 1.0}, FlightColor{0.66, 0.45, 1.0}, FlightColor{1.0, 0.45, 0.7},
    FlightColor{1.0, 0.66, 0.35}, FlightColor{0.36, 0.62, 1.0}};

namespace LinkFlightPath {

inline constexpr double kDuration = 0.55;  // seconds of drawing
inline constexpr double kLifetime = 0.6;   // seconds the panel stays

// The quadratic Bézier point at t (clamped to 0…1).
ScreenPoint point(ScreenPoint start, ScreenPoint end, double t);

// The panel around both points (screen coordinates, origin bottom left): the horizontal margin grows with
// the vertical distance and the vertical margin with the horizontal one.
ScreenRect panelFrame(ScreenPoint start, ScreenPoint end);

}  // namespace LinkFlightPath

// One frame of the flight in the panel's own coordinates (origin top left, y downwards).
struct LinkFlightFrame {
  struct Dot {
    ScreenPoint centre;
    double radius = 0;
    int colour = 0;  // index into glowGradientColors
    double opacity = 0;
    double blur = 0;  // shadow radius in the dot's colour at opacity 0.7
    bool operator==(const Dot&) const = default;
  };
  struct Ring {
    double radius = 0;
    double opacity = 0;
    bool operator==(const Ring&) const = default;
  };

  ScreenPoint start;
  ScreenPoint end;
  double progress = 0;  // clamped to 0…1

  // Tail first, the head (with its white core of radius 5) last.
  std::vector<Dot> dots() const;
  // Around the end point, in glow colour 1 at line width 1.5, once progress passes 0.75.
  std::optional<Ring> ring() const;
};

}  // namespace koravo
