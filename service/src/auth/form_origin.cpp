/*
 * Compares a form post's Origin, or else the origin cut from its Referer, with the configured page
 * origins; only the header's side is lowered here.
 */
#include "auth/form_origin.hpp"

#include <algorithm>

#include "domain/text.hpp"

namespace tallyhold {

namespace {

// "scheme://authority" of an absolute address; empty when it has none.
std::string origin_of(std::string_view address) {
  auto scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  auto authority_end = address.find_first_of("/?#", scheme_end + 3);
  return std::string(address.substr(0, authority_end));
}

}  // namespace

bool posted_from_own_page(std::span<const std::string> page_origins, std::string_view origin,
                          std::string_view referer) {
  std::string from;
  if (!origin.empty()) {
    from = std::string(origin);
  } else if (!referer.empty()) {
    from = origin_of(referer);
  } else {
    return true;
  }
  from = text::lower(from);
  return !from.empty() &&
         std::find(page_origins.begin(), page_origins.end(), from) != page_origins.end();
}

}  // namespace tallyhold
