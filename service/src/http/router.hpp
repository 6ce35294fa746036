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

namespace tallyhold {

enum class Access { Public, SignedIn };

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

struct Route {
  std::string method;
  std::regex pattern;
  Access access;
  Handler handler;
};

// The route table. Paths are matched whole; a path known under another method
// is told apart from an unknown one so that it can answer 405.
class Router {
 public:
  void add(std::string method, const std::string& pattern, Access access, Handler handler);

  struct Match {
    const Route* route = nullptr;
    std::vector<std::string> params;
    std::vector<std::string> allowed_methods;  // when only the method is wrong
  };
  Match match(const std::string& method, const std::string& path) const;

 private:
  std::vector<Route> routes_;
};

// Registers every endpoint of the service.
void register_routes(Router& router);

}  // namespace tallyhold
