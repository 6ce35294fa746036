#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyhold::update {

// Which installers a build takes: the operating system and processor names
// of the manifest's platform keys, and the kind of package the build ships as.
struct PlatformTarget {
  std::string_view os;
  std::string_view arch;
  std::string_view installer;
};

inline constexpr PlatformTarget kWindowsTarget{"windows", "x86_64", "nsis"};
// On Linux the program is one self-contained executable: updating replaces it.
inline constexpr PlatformTarget kLinuxTarget{"linux", "x86_64", "bin"};

#if defined(_WIN32)
inline constexpr PlatformTarget kThisBuild = kWindowsTarget;
#elif defined(__linux__) && defined(__x86_64__)
inline constexpr PlatformTarget kThisBuild = kLinuxTarget;
#else
#error "no update platform key for this system"
#endif

// The manifest keys tried in order: installer-qualified ("linux-x86_64-bin"),
// then plain ("linux-x86_64").
inline std::vector<std::string> platform_keys(const PlatformTarget& target) {
  const auto plain = std::string(target.os) + "-" + std::string(target.arch);
  return {plain + "-" + std::string(target.installer), plain};
}

}  // namespace tallyhold::update
