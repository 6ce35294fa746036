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

// The coding for a body of this size. A list read always names
// Accept-Encoding in Vary, since its 304 is sent without knowing the size.
ContentCoding coding_for(const Request& request, std::size_t body_size) {
  if (body_size < kMinCompressedBytes) return ContentCoding::identity;
  return choose_coding(request.get_header_value("Accept-Encoding"));
}

void send_coded(const std::string& digest, ContentCoding coding, std::string body, Response& res) {
  res.body = std::move(body);
  if (coding != ContentCoding::identity) res.set_header("Content-Encoding", coding_name(coding));
  res.set_header("ETag", entity_tag(digest, coding_name(coding)));
}

}  // namespace

bool answer_from_revision(const Request& request, const RevisionedRead& read, ReplyCache& cache,
                          Response& res) {
  if (auto tag = matching_tag(if_none_match(request), read.digest)) {
    add_vary(res, "Accept-Encoding");
    res.status = 304;
    res.body.clear();
    res.headers.erase("Content-Type");
    res.set_header("Cache-Control", "private, no-cache");
    res.set_header("ETag", *tag);
    return true;
  }
  // The coding depends on the size, which only the built list tells: a
  // small list is kept under identity whatever the request accepted.
  const ContentCoding asked = choose_coding(request.get_header_value("Accept-Encoding"));
  auto kept = cache.find(read.cache_key, asked, read.digest);
  ContentCoding coding = asked;
  if (!kept && asked != ContentCoding::identity) {
    kept = cache.find(read.cache_key, ContentCoding::identity, read.digest);
    coding = ContentCoding::identity;
    if (kept && kept->body->size() >= kMinCompressedBytes) return false;
  }
  if (!kept) return false;
  add_vary(res, "Accept-Encoding");
  res.status = 200;
  res.set_header("Content-Type", kept->content_type);
  res.set_header("Cache-Control", "private, no-cache");
  send_coded(read.digest, coding, *kept->body, res);
  return true;
}

void prepare_revisioned_read(const Request& request, const RevisionedRead& read, ReplyCache& cache,
                             Response& res) {
  if (!is_json_read(request, res)) return;
  res.set_header("Cache-Control", "private, no-cache");
  add_vary(res, "Accept-Encoding");
  const ContentCoding coding = coding_for(request, res.body.size());
  std::string body =
      coding == ContentCoding::identity ? std::move(res.body) : encode(res.body, coding);
  cache.keep(read.cache_key, coding, read.digest, res.get_header_value("Content-Type"), body);
  send_coded(read.digest, coding, std::move(body), res);
}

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
