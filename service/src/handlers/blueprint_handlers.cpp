/*
 * Answers a clan's blueprint requests: listing them, recording which member owns one, and giving
 * the recipe of one. Each handler resolves the caller's standing from the clan in the path before
 * it touches blueprints, and the change of ownership then checks rights against the member named
 * in the body.
 */
#include "domain/clan_access.hpp"
#include "domain/domain_error.hpp"
#include "handlers/handlers.hpp"
#include "http/body.hpp"
#include "http/reply.hpp"

namespace tallyhold::handlers {

using nlohmann::json;

void list_blueprints(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  json blueprints = json::array();
  for (const auto& blueprint : call.repo.blueprints_of_org(standing.org.id)) {
    blueprints.push_back(blueprint_json(blueprint));
  }
  send_list(res, "blueprints", std::move(blueprints));
}

void set_blueprint_ownership(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  Id blueprint_id = call.id_param(1, "blueprint");
  if (!call.repo.find_blueprint(blueprint_id)) throw not_found("blueprint");
  auto body = JsonBody::parse(call.request);
  bool owned = body.required_bool("owned");
  auto member = active_member(call.repo, standing.org.id, body.required_string("membershipId"),
                              "membershipId");
  // A manager may name any active member of the clan; for others the member from the body must be
  // themselves.
  if (!standing.manager() && !standing.is_member(member.id)) {
    throw forbidden("you may change only your own blueprints");
  }
  call.repo.set_blueprint_owned(standing.org.id, blueprint_id, member.id, owned);
  send_no_content(res);
}

void blueprint_recipe(Call& call, Response& res) {
  // The standing itself is not kept, as the recipe is found by blueprint id alone.
  clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  auto blueprint = call.repo.find_blueprint(call.id_param(1, "blueprint"));
  if (!blueprint) throw not_found("blueprint");
  send_json(res, 200, blueprint_recipe_json(*blueprint));
}

}  // namespace tallyhold::handlers
