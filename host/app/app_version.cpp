/*
 * Hands out the version text the build defines, which has static storage.
 */
#include "app/app_version.h"

#ifndef TALLYHOLD_VERSION
#error "TALLYHOLD_VERSION must come from the build"
#endif

namespace tallyhold::app {

std::string_view app_version() { return TALLYHOLD_VERSION; }

}  // namespace tallyhold::app
