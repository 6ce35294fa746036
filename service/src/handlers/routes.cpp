#include "handlers/handlers.hpp"

namespace tallyhold {

void register_routes(Router& router) {
  using namespace handlers;
  constexpr auto kIn = Access::SignedIn;
  constexpr auto kOpen = Access::Public;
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
  router.add("GET", org + "/members", kIn, list_members);
  router.add("POST", org + "/members/([^/]+)/approve", kIn, approve_member);
  router.add("POST", org + "/members/([^/]+)/reject", kIn, reject_member);
  router.add("PUT", org + "/members/([^/]+)/roles", kIn, set_member_roles);
  router.add("GET", "/api/v1/roles", kIn, list_roles);

  router.add("GET", org + "/stock", kIn, list_stock);
  router.add("GET", org + "/stock\\.csv", kIn, export_stock_csv);
  router.add("POST", org + "/stock", kIn, add_stock);
  router.add("GET", org + "/stock/history", kIn, list_stock_history);
  router.add_file_upload("POST", org + "/stock/import", kIn, import_stock);
  router.add("PATCH", org + "/stock/([^/]+)", kIn, update_stock);
  router.add("DELETE", org + "/stock/([^/]+)", kIn, delete_stock);
  router.add("GET", "/api/v1/catalog/materials", kIn, list_materials);
  router.add("GET", org + "/locations", kIn, list_locations);

  router.add("GET", org + "/blueprints", kIn, list_blueprints);
  router.add("PUT", org + "/blueprints/([^/]+)", kIn, set_blueprint_ownership);
  router.add("GET", org + "/blueprints/([^/]+)/recipe", kIn, blueprint_recipe);

  router.add("GET", "/api/v1/recipes", kIn, search_recipes);
  router.add("GET", org + "/craft-jobs", kIn, list_craft_jobs);
  router.add("POST", org + "/craft-jobs", kIn, queue_craft_job);
  router.add("POST", org + "/craft-jobs/([^/]+)/advance", kIn, advance_craft_job);
  router.add("POST", org + "/craft-jobs/([^/]+)/cancel", kIn, cancel_craft_job);

  router.add("GET", "/api/v1/catalog", kIn, search_catalog);
  router.add("GET", org + "/transfers", kIn, list_transfers);
  router.add("GET", org + "/transfers\\.csv", kIn, export_transfers_csv);
  router.add("POST", org + "/transfers", kIn, propose_transfer);
  router.add("POST", org + "/transfers/([^/]+)/accept", kIn, accept_transfer);
  router.add("POST", org + "/transfers/([^/]+)/reject", kIn, reject_transfer);

  router.add("GET", "/api/updates/latest", kOpen, latest_update);
  router.add("GET", "/api/updates/files/([^/]+)", kOpen, update_file);
}

}  // namespace tallyhold
