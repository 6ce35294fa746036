#pragma once

#include <string_view>

#include "app/app_version.h"

#ifndef TALLYHOLD_SERVICE_URL
#error "TALLYHOLD_SERVICE_URL must come from the build"
#endif

namespace tallyhold::app {

inline constexpr std::string_view kProductName = "BRASK-Tallyhold";
inline constexpr std::string_view kIdentifier = "com.brask.tallyhold";
// The Debian package that installs the program (scripts/package.sh).
inline constexpr std::string_view kPackageName = "brask-tallyhold";

// The embedded interface's scheme; its origin is "tallyhold://app".
inline constexpr std::string_view kScheme = "tallyhold";
// The origin's root: the asset service answers it with the start page, and
// the interface's router sees "/".
inline constexpr std::string_view kStartPageUrl = "tallyhold://app/";

// The page-visible name of the bridge: window.webkit.messageHandlers.tallyhold.
inline constexpr std::string_view kMessageHandler = "tallyhold";

inline constexpr std::string_view kServiceUrl = TALLYHOLD_SERVICE_URL;

}  // namespace tallyhold::app
