/*
 * Keeps routes in registration order and finds one by trying each compiled pattern against the
 * whole path. The first route whose pattern and method both fit wins, so overlapping patterns
 * depend on the order they were added. A match points into the table, so adding routes afterwards
 * can leave it dangling.
 */
#include "http/router.hpp"

#include <algorithm>

#include "http/api_error.hpp"

namespace tallyhold {

const User& Call::caller() const {
  if (!user) throw unauthorized();
  return *user;
}

Id Call::id_param(std::size_t index, std::string_view what) const {
  // An index past the captured groups counts as an unparsable id, so both end in not_found.
  auto id = index < params.size() ? parse_id(params[index]) : std::nullopt;
  if (!id) throw not_found(what);
  return *id;
}

void Router::add(std::string method, const std::string& pattern, Access access, Handler handler) {
  routes_.push_back(
      Route{std::move(method), std::regex(pattern), access, std::move(handler), {}, pattern});
}

void Router::add_list(const std::string& pattern, ListSource source, Handler handler) {
  add("GET", pattern, Access::SignedIn, std::move(handler));
  // Relies on add having just appended: back() is that new route.
  routes_.back().list_source = source;
}

void Router::add_outside(std::string method, const std::string& pattern, OutsideHandler handler) {
  routes_.push_back(Route{
      std::move(method), std::regex(pattern), Access::Public, {}, std::move(handler), pattern});
}

void Router::add_file_upload(std::string method, const std::string& pattern, Access access,
                             Handler handler) {
  add(std::move(method), pattern, access, std::move(handler));
  routes_.back().takes_file = true;
}

bool Router::takes_file(const std::string& method, const std::string& path) const {
  auto found = match(method, path);
  return found.route && found.route->takes_file;
}

Router::Match Router::match(const std::string& method, const std::string& path) const {
  Match result;
  // HEAD is answered by the GET handler, as HTTP allows.
  const std::string wanted = method == "HEAD" ? "GET" : method;
  for (const Route& route : routes_) {
    std::smatch groups;
    if (!std::regex_match(path, groups, route.pattern)) continue;
    if (route.method == wanted) {
      result.route = &route;
      // Group 0 is the whole path, so group 1 becomes params[0].
      for (std::size_t i = 1; i < groups.size(); ++i) result.params.push_back(groups[i].str());
      return result;
    }
    // Reached on a wrong method only; the scan goes on, since a later route may fit. POST to a
    // path registered for GET and DELETE yields both, each once.
    if (std::find(result.allowed_methods.begin(), result.allowed_methods.end(), route.method) ==
        result.allowed_methods.end()) {
      result.allowed_methods.push_back(route.method);
    }
  }
  return result;
}

}  // namespace tallyhold
