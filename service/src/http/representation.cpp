#include "http/representation.hpp"

#include "http/content_coding.hpp"
#include "http/entity_tag.hpp"

namespace tallyhold {

namespace {

bool is_json_read(const Request& request, const Response& res) {
  if (request.method != "GET" && request.method != "HEAD") return false;
  if (res.status != 200 || res.file || res.has_header("ETag")) return false;
  return res.get_header_value("Content-Type").starts_with("application/json");
}

void add_vary(Response& res, std::string_view field) {
  std::string vary = res.get_header_value("Vary");
  res.set_header("Vary", vary.empty() ? std::string(field) : vary + ", " + std::string(field));
}

// Every If-None-Match field of the request as one list.
std::string if_none_match(const Request& request) {
  std::string list;
  auto [first, last] = request.headers.equal_range("If-None-Match");
  for (auto field = first; field != last; ++field) {
    if (!list.empty()) list += ", ";
    list += field->second;
  }
  return list;
}

}  // namespace

void prepare_json_read(const Request& request, Response& res) {
  if (!is_json_read(request, res)) return;
  std::string digest = body_digest(res.body);
  ContentCoding coding = ContentCoding::identity;
  if (res.body.size() >= kMinCompressedBytes) {
    coding = choose_coding(request.get_header_value("Accept-Encoding"));
    add_vary(res, "Accept-Encoding");
  }
  // The body can differ from one caller to the next, and may change at any
  // moment: a browser keeps it for itself only and checks it before each use.
  res.set_header("Cache-Control", "private, no-cache");
  if (none_match_hits(if_none_match(request), digest)) {
    res.status = 304;
    res.body.clear();
    res.headers.erase("Content-Type");
  } else if (coding != ContentCoding::identity) {
    res.body = encode(res.body, coding);
    res.set_header("Content-Encoding", coding_name(coding));
  }
  res.set_header("ETag", entity_tag(digest, coding_name(coding)));
}

}  // namespace tallyhold
