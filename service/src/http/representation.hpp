#pragma once
#include "http/message.hpp"

namespace tallyhold {

// Bodies smaller than this are sent as they are: compressing them saves less
// than the coding costs.
constexpr std::size_t kMinCompressedBytes = 1024;

// Readies a successful JSON reply to a GET (or HEAD) for the wire: a strong
// entity tag of its content with "Cache-Control: private, no-cache" (kept,
// but asked again every time), 304 without a body when If-None-Match already
// names that content, and otherwise the body compressed in the coding that
// Accept-Encoding prefers. Every other reply is left as it is.
void prepare_json_read(const Request& request, Response& res);

}  // namespace tallyhold
