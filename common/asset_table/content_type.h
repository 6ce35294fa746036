#pragma once

#include <string_view>

namespace tallyhold::assets {

// The content type a file of the built interface is served with, chosen by
// its extension; unknown kinds are sent as opaque bytes.
std::string_view content_type_for(std::string_view path);

}  // namespace tallyhold::assets
