/*
 * Binds each HTTP method and path of the service to its handler. Ordinary routes state whether
 * they need a sign-in, lists state whether they belong to a clan or are shared, and the outside
 * routes serve sign-in redirects and probes. The text captured from a path reaches the handler by
 * position, so a pattern and its handler have to agree on the order of the captures.
 */
#include "handlers/handlers.hpp"

namespace tallyhold {

void register_routes(Router& router) {
  using namespace handlers;
  constexpr auto kIn = Access::SignedIn;
  constexpr auto kOpen = Access::Public;
  // Every clan route starts with this capture of one path segment, so the clan is parameter 0. In
  // a longer path such as members/([^/]+)/approve the member is parameter 1, as target_member
  // expects.
  const std::string org = "/api/v1/orgs/([^/]+)";

  router.add_outside("GET", "/api/v1/auth/google", sign_in_start);
  router.add_outside("GET", std::string(kOidcCallbackPath), sign_in_return);
  router.add_outside("GET", "/api/v1/auth/discord", discord_sign_in_start);
  router.add_outside("GET", std::string(kDiscordCallbackPath), discord_sign_in_return);
  router.add("POST", "/api/v1/auth/dev", kOpen, dev_sign_in);
  router.add("GET", "/api/v1/auth/providers", kOpen, sign_in_providers);
  router.add("GET", "/api/v1/me", kIn, me);

  router.add("POST", "/api/v1/orgs", kIn, create_org);
  router.add("POST", "/api/v1/orgs/join", kIn, join_org);
  router.add_list(org + "/members", ListSource::clan, list_members);
  router.add("POST", org + "/members/([^/]+)/approve", kIn, approve_member);
  router.add("POST", org + "/members/([^/]+)/reject", kIn, reject_member);
  router.add("PUT", org + "/members/([^/]+)/roles", kIn, set_member_roles);
  router.add_list("/api/v1/roles", ListSource::shared, list_roles);

  router.add_list(org + "/stock", ListSource::clan, list_stock);
  // The dot is escaped because the paths are regular expressions, where a bare dot would match any
  // character.
  router.add("GET", org + "/stock\\.csv", kIn, export_stock_csv);
  router.add("POST", org + "/stock", kIn, add_stock);
  router.add_list(org + "/stock/history", ListSource::clan, list_stock_history);
  // Registered as a file upload because import_stock reads the body as spreadsheet text, not as
  // JSON. The PATCH and DELETE patterns below would also fit the word "import", but their methods
  // differ.
  router.add_file_upload("POST", org + "/stock/import", kIn, import_stock);
  router.add("PATCH", org + "/stock/([^/]+)", kIn, update_stock);
  router.add("DELETE", org + "/stock/([^/]+)", kIn, delete_stock);
  router.add_list("/api/v1/catalog/materials", ListSource::shared, list_materials);
  router.add_list(org + "/locations", ListSource::clan, list_locations);

  router.add_list(org + "/blueprints", ListSource::clan, list_blueprints);
  router.add("PUT", org + "/blueprints/([^/]+)", kIn, set_blueprint_ownership);
  router.add_list(org + "/blueprints/([^/]+)/recipe", ListSource::clan, blueprint_recipe);

  router.add_list("/api/v1/recipes", ListSource::shared, search_recipes);
  router.add_list(org + "/craft-jobs", ListSource::clan, list_craft_jobs);
  router.add("POST", org + "/craft-jobs", kIn, queue_craft_job);
  router.add("POST", org + "/craft-jobs/([^/]+)/advance", kIn, advance_craft_job);
  router.add("POST", org + "/craft-jobs/([^/]+)/cancel", kIn, cancel_craft_job);

  router.add_list("/api/v1/catalog", ListSource::shared, search_catalog);
  router.add_list(org + "/transfers", ListSource::clan, list_transfers);
  router.add("GET", org + "/transfers\\.csv", kIn, export_transfers_csv);
  router.add("POST", org + "/transfers", kIn, propose_transfer);
  router.add("POST", org + "/transfers/([^/]+)/accept", kIn, accept_transfer);
  router.add("POST", org + "/transfers/([^/]+)/reject", kIn, reject_transfer);

  router.add_outside("GET", "/healthz", health);
  router.add_outside("GET", "/readyz", readiness);

  router.add("GET", "/api/updates/latest", kOpen, latest_update);
  // The capture stops at a slash, so update_file gets a single name, not a path with folders.
  router.add("GET", "/api/updates/files/([^/]+)", kOpen, update_file);
}

}  // namespace tallyhold
