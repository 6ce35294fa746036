#pragma once
#include <string_view>

#include "app/config.hpp"

namespace tallyhold {

// Whether a form post comes from one of the service's own pages, so that
// another site cannot post the development sign-in form in a visitor's
// browser. Browsers name the posting page's origin in Origin (some older ones
// only in Referer); it must be the address the request was sent to (scheme
// and Host) or the service's own address. A request with neither header comes
// from no web page (curl, scripts) and passes; "null" does not.
bool posted_from_own_page(const Config& config, std::string_view host, std::string_view origin,
                          std::string_view referer);

}  // namespace tallyhold
