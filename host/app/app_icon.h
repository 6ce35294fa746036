#pragma once

#include <span>

namespace tallyhold::app {

inline constexpr int kIconSize = 32;

// The window icon: an accent hexagon with a reticle on a dark tile, as raw
// RGBA rows (32 x 32 x 4 = 4096 bytes).
std::span<const unsigned char, kIconSize * kIconSize * 4> app_icon_rgba();

}  // namespace tallyhold::app
