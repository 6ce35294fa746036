#pragma once
#include <string>
#include <string_view>

namespace tallyhold {

// How a reply body is sent: as it is, gzip (RFC 1952) or Brotli (RFC 7932).
enum class ContentCoding { identity, gzip, br };

// The coding to send for an Accept-Encoding field value. No field means
// identity (clients that decode nothing send none). Brotli only when the
// client names "br"; gzip also for "x-gzip" and "*". The highest q-value
// wins, Brotli before gzip on a tie, and identity when neither is acceptable.
ContentCoding choose_coding(std::string_view accept_encoding);

// The Content-Encoding token and the entity-tag suffix of a coding ("" for identity).
std::string_view coding_name(ContentCoding coding);

// The body in that coding; identity returns it unchanged.
std::string encode(std::string_view body, ContentCoding coding);

}  // namespace tallyhold
