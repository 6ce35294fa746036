#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tallyhold {

// The opaque part of a strong entity tag for a reply body: a digest of its
// bytes (128 bits of SHA-256, base64url), so equal bodies get equal tags in
// every service process, and any change of a byte gives another tag.
std::string body_digest(std::string_view body);

// The quoted entity tag of one representation: the body's digest, with
// "-gzip" or "-br" appended when it is sent in that coding (each coding is a
// representation of its own, so a strong tag must differ between them).
std::string entity_tag(std::string_view digest, std::string_view coding);

// Whether an If-None-Match field value matches the body with this digest:
// "*", or any listed tag (weak or strong, in any coding) of the same digest.
bool none_match_hits(std::string_view if_none_match, std::string_view digest);
// The listed tag that matched, as sent back with a 304 ("*" gives the plain tag).
std::optional<std::string> matching_tag(std::string_view if_none_match, std::string_view digest);

}  // namespace tallyhold
