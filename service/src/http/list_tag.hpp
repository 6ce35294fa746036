#pragma once
#include <string>

#include "http/message.hpp"
#include "store/repository.hpp"

namespace tallyhold {

// Who asks for what, as a list read's reply depends on it: the caller, whether
// the settings make them a platform administrator, the path and the query
// fields in a canonical order. Also the reply cache's key.
std::string list_request_key(Id user_id, bool platform_admin, const Request& request);

// The opaque part of a list read's entity tag: a digest of the revision the
// list follows and of the request key. It changes with every write to the
// clan, with new seed data and with each start of the service, and differs
// between callers, so a tag never stands for a reply someone else was given.
std::string list_digest(const ListRevision& revision, const std::string& request_key);

}  // namespace tallyhold
