#include "app/app_icon.h"

#include <gtest/gtest.h>

namespace tallyhold::app {
namespace {

struct Pixel {
  int r, g, b, a;
};

Pixel at(int x, int y) {
  const auto icon = app_icon_rgba();
  const auto* p = &icon[static_cast<std::size_t>((y * kIconSize + x) * 4)];
  return {p[0], p[1], p[2], p[3]};
}

TEST(AppIcon, IsAnAccentMarkOnADarkRoundedTile) {
  EXPECT_EQ(app_icon_rgba().size(), 4096u);
  EXPECT_EQ(at(0, 0).a, 0);  // rounded corners are transparent
  EXPECT_EQ(at(31, 31).a, 0);

  const auto centre = at(16, 16);  // reticle dot in the accent colour
  EXPECT_EQ(centre.a, 255);
  EXPECT_GT(centre.b, 200);
  EXPECT_GT(centre.g, 200);

  const auto tile = at(16, 6);  // inside the hexagon, off the reticle: dark
  EXPECT_EQ(tile.a, 255);
  EXPECT_LT(tile.r + tile.g + tile.b, 60);

  int accent = 0;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) accent += at(x, y).b > 200 ? 1 : 0;
  }
  EXPECT_GT(accent, 100);  // the hexagon ring, not just the dot
}

}  // namespace
}  // namespace tallyhold::app
