#pragma once
#include <span>
#include <string>
#include <string_view>

namespace tallyhold {

// Whether a form post comes from one of the service's own pages, so that
// another site cannot post the development sign-in form in a visitor's
// browser. Browsers name the posting page's origin in Origin (some older ones
// only in Referer); it must be one of `page_origins`, the addresses the
// service is configured to serve its pages from (lower case). The request's
// Host is no proof: a page of another site whose name the attacker points at
// this machine (DNS rebinding) sends its own name there. A request with
// neither header comes from no web page (curl, scripts) and passes; "null"
// does not.
bool posted_from_own_page(std::span<const std::string> page_origins, std::string_view origin,
                          std::string_view referer);

}  // namespace tallyhold
