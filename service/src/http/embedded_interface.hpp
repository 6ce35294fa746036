#pragma once
#include <span>

#include "asset_table/asset_table.h"
#include "http/message.hpp"

namespace tallyhold {

// Serves the interface compiled into the executable, with the same rules as
// a --ui folder: the named file, or the start page for the interface's own
// routes; a missing built file (start_page_may_answer) is not found. Browsers whose preferred
// coding is Brotli get the stored bytes with Content-Encoding: br; others get
// them decoded.
// False when the table names nothing for the path.
bool serve_embedded_interface(std::span<const assets::AssetEntry> table, const Request& request,
                              Response& res);

}  // namespace tallyhold
