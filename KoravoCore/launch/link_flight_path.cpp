/*
 * Computes what each frame of the link flight draws, from two points and a progress value, and
 * keeps no state between calls. dots and ring clamp progress themselves, and dots places each
 * circle through LinkFlightPath::point. panelFrame's margins follow the curve's bend, so changing
 * the factors in one means changing the other.
 */
#include "KoravoCore/launch/link_flight_path.h"

#include <algorithm>
#include <cmath>

namespace koravo {
namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

}  // namespace

ScreenPoint LinkFlightPath::point(ScreenPoint start, ScreenPoint end, double t) {
  t = clamp01(t);
  const double dx = end.x - start.x;
  const double dy = end.y - start.y;
  // The control point leaves the box of start and end by at most 0.12 of the height sideways and
  // 0.06 of the width vertically, which panelFrame adds to its margins of 30.
  const ScreenPoint control{start.x + 0.72 * dx - 0.12 * dy, start.y + 0.18 * dy + 0.06 * dx};
  const double a = (1 - t) * (1 - t);
  const double b = 2 * (1 - t) * t;
  const double c = t * t;
  return {a * start.x + b * control.x + c * end.x, a * start.y + b * control.y + c * end.y};
}

ScreenRect LinkFlightPath::panelFrame(ScreenPoint start, ScreenPoint end) {
  const double dx = std::fabs(end.x - start.x);
  const double dy = std::fabs(end.y - start.y);
  const double horizontal = 30 + 0.12 * dy;
  const double vertical = 30 + 0.06 * dx;
  return {std::min(start.x, end.x) - horizontal, std::min(start.y, end.y) - vertical, dx + 2 * horizontal,
          dy + 2 * vertical};
}

std::vector<LinkFlightFrame::Dot> LinkFlightFrame::dots() const {
  const double p = clamp01(progress);
  // Full strength until progress 0.875, then linear to 0 at the end.
  const double fade = std::min(8 * (1 - p), 1.0);
  std::vector<Dot> out;
  for (int n = 7; n >= 0; --n) {
    double t = std::max(p - 0.018 * n, 0.0);
    // Eases out: 0.5 becomes 0.75, so the trail bunches up near the end.
    t = 1 - (1 - t) * (1 - t);
    Dot d;
    d.centre = LinkFlightPath::point(start, end, t);
    d.radius = n == 0 ? 8 : std::max(6 - 0.6 * n, 1.5);
    d.colour = n % static_cast<int>(glowGradientColors.size());
    d.opacity = n == 0 ? fade : 0.5 * (1 - 0.125 * n) * fade;
    d.blur = n == 0 ? 8 : 3;
    out.push_back(d);
  }
  return out;
}

std::optional<LinkFlightFrame::Ring> LinkFlightFrame::ring() const {
  const double p = clamp01(progress);
  if (p <= 0.75) return std::nullopt;
  // Stretches the last quarter to 0…1: at progress 0.875, w is 0.5, the radius 13 and the opacity
  // 0.4.
  const double w = 4 * (p - 0.75);
  return Ring{7 + 12 * w, 0.8 * (1 - w)};
}

}  // namespace koravo
