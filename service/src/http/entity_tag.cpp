/*
 * Builds entity tags from a hash of the reply body and compares them with the tags a client sends
 * back. body_digest makes the shared part, entity_tag adds the coding and the quotes, and
 * matching_tag walks the client's list through next_tag looking for that digest with a known
 * suffix.
 */
#include "http/entity_tag.hpp"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace tallyhold {

namespace {

// Half of SHA-256's 32 bytes; base64url turns these 128 bits into 22 characters.
constexpr std::size_t kDigestBytes = 16;
// Must list each suffix entity_tag can produce from a coding name; a tag with a suffix missing
// here would not match.
constexpr std::string_view kCodingSuffixes[] = {"", "-gzip", "-br"};

std::string base64url(const unsigned char* bytes, std::size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < size; ++i) {
    bits = (bits << 8) | bytes[i];
    held += 8;
    while (held >= 6) {
      held -= 6;
      out += kAlphabet[(bits >> held) & 63];
    }
  }
  // The leftover bits are padded with zeros on the right: 16 bytes fill 21 characters and leave 2
  // bits, shifted left by 4 for the last one. No "=" is added.
  if (held > 0) out += kAlphabet[(bits << (6 - held)) & 63];
  return out;
}

// The opaque part of the next entity tag in a list, and the rest after it;
// tags are read leniently: an unquoted token counts as its own text.
bool next_tag(std::string_view& list, std::string_view& opaque) {
  list.remove_prefix(std::min(list.find_first_not_of(" \t,"), list.size()));
  if (list.empty()) return false;
  // Dropping the weak mark makes weak and strong tags compare equal.
  if (list.starts_with("W/")) list.remove_prefix(2);
  if (list.starts_with('"')) {
    auto close = list.find('"', 1);
    // Without a closing quote the rest of the list is taken as one tag.
    if (close == std::string_view::npos) close = list.size();
    opaque = list.substr(1, close - 1);
    list.remove_prefix(std::min(close + 1, list.size()));
  } else {
    auto end = std::min(list.find_first_of(" \t,"), list.size());
    opaque = list.substr(0, end);
    list.remove_prefix(end);
  }
  return true;
}

}  // namespace

std::string body_digest(std::string_view body) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (!EVP_Digest(body.data(), body.size(), digest.data(), &size, EVP_sha256(), nullptr)) {
    throw std::runtime_error("cannot hash a reply body");
  }
  return base64url(digest.data(), kDigestBytes);
}

std::string entity_tag(std::string_view digest, std::string_view coding) {
  std::string tag = "\"";
  tag += digest;
  if (!coding.empty()) {
    tag += '-';
    tag += coding;
  }
  tag += '"';
  return tag;
}

std::optional<std::string> matching_tag(std::string_view if_none_match, std::string_view digest) {
  std::string_view opaque;
  while (next_tag(if_none_match, opaque)) {
    if (opaque == "*") return entity_tag(digest, "");
    if (!opaque.starts_with(digest)) continue;
    // The whole remainder must be a known suffix, so a digest followed by "-br" matches and one
    // followed by "-brx" does not.
    auto suffix = opaque.substr(digest.size());
    for (auto known : kCodingSuffixes) {
      if (suffix == known) return '"' + std::string(opaque) + '"';
    }
  }
  return std::nullopt;
}

bool none_match_hits(std::string_view if_none_match, std::string_view digest) {
  return matching_tag(if_none_match, digest).has_value();
}

}  // namespace tallyhold
