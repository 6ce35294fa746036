/*
 * Draws the window icon by geometry, during compilation, so no image file has to be loaded. Each
 * pixel is sampled on a 4 x 4 grid: draw_icon asks whether a sample lies on the tile and then
 * whether it lies on the accent shapes, and turns the counts into colour and alpha. The finished
 * array has static storage, so the span handed out stays valid for the whole run.
 */
#include "app/app_icon.h"

#include <array>

namespace tallyhold::app {

namespace {

constexpr int kPixels = kIconSize * kIconSize;
constexpr double kCentre = kIconSize / 2.0;
// Half the square root of 3: the distance from a regular hexagon's centre to an edge, for
// circumradius 1.
constexpr double kHalfRoot3 = 0.8660254037844386;

// Written out because std::abs is not constexpr for doubles before C++23.
constexpr double abs(double v) { return v < 0 ? -v : v; }

// Flat-topped regular hexagon of circumradius r around the centre.
constexpr bool in_hexagon(double x, double y, double r) {
  // Folding by symmetry leaves one quadrant, where two tests suffice: the flat edge, then the
  // slanted one. For r = 14 the edges lie about 12.12 from the centre.
  const double dx = abs(x - kCentre);
  const double dy = abs(y - kCentre);
  return dy <= r * kHalfRoot3 && kHalfRoot3 * dx + dy / 2 <= r * kHalfRoot3;
}

constexpr bool in_rounded_tile(double x, double y) {
  constexpr double radius = 6;
  // Clamps to the inner square from 6 to 26 and measures the distance to it, so only corners are
  // rounded. (16, 0.125) is 5.875 away and inside; (0.125, 0.125) is about 8.3 away and outside.
  const double cx = x < radius ? radius : (x > kIconSize - radius ? kIconSize - radius : x);
  const double cy = y < radius ? radius : (y > kIconSize - radius ? kIconSize - radius : y);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

// The ring is a hexagon of 14 less one of 11.5; the cross has four arms 2 pixels wide with a gap
// around the dot of radius 1.5.
constexpr bool is_accent(double x, double y) {
  const double dx = abs(x - kCentre);
  const double dy = abs(y - kCentre);
  const bool ring = in_hexagon(x, y, 14) && !in_hexagon(x, y, 11.5);
  const bool cross = (dx < 1 && dy >= 3.5 && dy <= 8) || (dy < 1 && dx >= 3.5 && dx <= 8);
  const bool dot = dx * dx + dy * dy <= 2.25;
  return ring || cross || dot;
}

constexpr std::array<unsigned char, kPixels * 4> draw_icon() {
  constexpr int samples = 4;
  constexpr unsigned char tile[3] = {0x05, 0x08, 0x0d};
  constexpr unsigned char accent[3] = {0x2c, 0xe7, 0xff};
  std::array<unsigned char, kPixels * 4> rgba{};
  for (int py = 0; py < kIconSize; ++py) {
    for (int px = 0; px < kIconSize; ++px) {
      int tile_hits = 0;
      int accent_hits = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const double x = px + (sx + 0.5) / samples;
          const double y = py + (sy + 0.5) / samples;
          if (!in_rounded_tile(x, y)) continue;
          ++tile_hits;
          if (is_accent(x, y)) ++accent_hits;
        }
      }
      const int total = samples * samples;
      auto* out = &rgba[static_cast<std::size_t>((py * kIconSize + px) * 4)];
      for (int c = 0; c < 3; ++c) {
        // Colour averages only the samples on the tile, and alpha alone carries the coverage, so
        // edges do not darken. With 8 tile hits, 4 of them accent, red is (5 * 4 + 44 * 4) / 8 =
        // 24 and alpha 255 * 8 / 16 = 127. Pixels without hits skip the division by zero.
        const int blended =
            tile_hits == 0
                ? 0
                : (tile[c] * (tile_hits - accent_hits) + accent[c] * accent_hits) / tile_hits;
        out[c] = static_cast<unsigned char>(blended);
      }
      out[3] = static_cast<unsigned char>(255 * tile_hits / total);
    }
  }
  return rgba;
}

constexpr auto kIcon = draw_icon();

}  // namespace

std::span<const unsigned char, kIconSize * kIconSize * 4> app_icon_rgba() { return kIcon; }

}  // namespace tallyhold::app
