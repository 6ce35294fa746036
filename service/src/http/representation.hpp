#pragma once
#include "http/message.hpp"
#include "http/reply_cache.hpp"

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

// A list read whose tag follows the revision of its data rather than its
// bytes (see list_tag.hpp): the tag is known before the list is built.
struct RevisionedRead {
  std::string digest;
  std::string cache_key;
};

// Before the list is built: 304 when If-None-Match names the tag, or the
// reply kept for this caller, request and revision. False when the list has
// to be built.
bool answer_from_revision(const Request& request, const RevisionedRead& read, ReplyCache& cache,
                          Response& res);

// After the list was built: tags and codes it as prepare_json_read does, and
// keeps it for the next read of the same revision. Errors are left as they are.
void prepare_revisioned_read(const Request& request, const RevisionedRead& read, ReplyCache& cache,
                             Response& res);

}  // namespace tallyhold
