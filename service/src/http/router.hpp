#pragma once

#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "http/message.hpp"
#include "records/member.hpp"
#include "store/repository.hpp"
#include "store/store.hpp"

namespace tallyhold::oidc {
class OidcClient;
}
namespace tallyhold::discord {
class DiscordClient;
}

namespace tallyhold {

class Metrics;
class ReadinessCheck;

enum class Access { Public, SignedIn };

// What a list read's reply follows, so that its tag can be known before the
// list is built: nothing known (tagged by its bytes), the clan named by the
// path's first id, or the data every clan shares.
enum class ListSource { none, clan, shared };

// One request as a handler sees it: the path's captured ids, the open
// transaction's repository, the settings and, on signed-in routes, the caller.
struct Call {
  const Request& request;
  std::vector<std::string> params;
  Repository& repo;
  const Config& config;
  std::optional<User> user;

  const User& caller() const;
  // The n-th path id; a segment that cannot be an id names nothing (404).
  Id id_param(std::size_t index, std::string_view what) const;
};

using Handler = std::function<void(Call&, Response&)>;

// A public request that talks to another service (a sign-in provider) runs
// outside any transaction, so that no snapshot or write lock is held while it
// waits on the network; it opens its own transactions.
struct OutsideCall {
  const Request& request;
  Store& store;
  const Config& config;
  oidc::OidcClient* oidc;                     // null when OpenID sign-in is not configured
  discord::DiscordClient* discord = nullptr;  // null when Discord sign-in is not configured
  Metrics* metrics = nullptr;
  ReadinessCheck* readiness = nullptr;
};
using OutsideHandler = std::function<void(OutsideCall&, Response&)>;

struct Route {
  std::string method;
  std::regex pattern;
  Access access;
  Handler handler;
  OutsideHandler outside;   // set instead of handler for OutsideCall routes
  std::string source;       // the pattern as registered
  bool takes_file = false;  // its body may be as large as Limits::max_file_body_bytes
  ListSource list_source = ListSource::none;
};

// The route table. Paths are matched whole; a path known under another method
// is told apart from an unknown one so that it can answer 405.
class Router {
 public:
  void add(std::string method, const std::string& pattern, Access access, Handler handler);
  void add_outside(std::string method, const std::string& pattern, OutsideHandler handler);
  // A route whose body is a file, allowed the larger body limit.
  void add_file_upload(std::string method, const std::string& pattern, Access access,
                       Handler handler);
  // A signed-in GET whose reply depends only on the caller, the request and
  // the data of its source; any access check it makes beyond
  // clan_standing's must follow from the same.
  void add_list(const std::string& pattern, ListSource source, Handler handler);
  // Whether the request goes to such a route; asked before its body is read.
  bool takes_file(const std::string& method, const std::string& path) const;

  struct Match {
    const Route* route = nullptr;
    std::vector<std::string> params;
    std::vector<std::string> allowed_methods;  // when only the method is wrong
  };
  Match match(const std::string& method, const std::string& path) const;
  const std::vector<Route>& routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
};

// Registers every endpoint of the service.
void register_routes(Router& router);

}  // namespace tallyhold
