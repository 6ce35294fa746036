/*
 * Runs a clan's crafting queue and the recipe search beside it. A job is inserted as "queued",
 * advances to "in_progress" and then "completed", and may be cancelled from either of the first
 * two states. Queueing and running are separate rights: queue_craft_job checks the first itself,
 * while advancing and cancelling both go through existing_job for the second.
 */
#include "domain/clan_access.hpp"
#include "domain/domain_error.hpp"
#include "domain/text.hpp"
#include "handlers/handlers.hpp"
#include "http/body.hpp"
#include "http/reply.hpp"

namespace tallyhold::handlers {

using nlohmann::json;

namespace {

constexpr int kSearchLimit = 50;
constexpr std::int64_t kMaxJobQuantity = 100000;

// Checks the right before the lookup, so a caller without it gets the same refusal whether or not
// the job exists. The job is looked up under the clan of the standing, not by its own id alone.
CraftJob existing_job(Call& call, ClanStanding& standing) {
  if (!standing.can_run_craft()) throw forbidden("you may not run this clan's crafting jobs");
  auto job = call.repo.find_craft_job(standing.org.id, call.id_param(1, "crafting job"));
  if (!job) throw not_found("crafting job");
  return *job;
}

}  // namespace

void search_recipes(Call& call, Response& res) {
  std::string text = text::trim(call.request.get_param_value("q"));
  json recipes = json::array();
  for (const auto& recipe : call.repo.search_recipes(text, kSearchLimit)) {
    recipes.push_back(recipe_json(recipe));
  }
  send_list(res, "recipes", std::move(recipes));
}

void list_craft_jobs(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  json jobs = json::array();
  for (const auto& job : call.repo.craft_jobs_of_org(standing.org.id)) {
    jobs.push_back(craft_job_json(job));
  }
  send_list(res, "jobs", std::move(jobs));
}

void queue_craft_job(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  if (!standing.can_queue_craft()) throw forbidden("you may not queue crafting jobs");
  auto body = JsonBody::parse(call.request);

  // Text that is not an id skips the lookup and ends in the same error as an id no recipe has.
  auto recipe_id = parse_id(body.required_string("recipeId"));
  auto recipe = recipe_id ? call.repo.find_recipe(*recipe_id) : std::nullopt;
  if (!recipe) throw bad_field("recipeId", "is not a known recipe");

  CraftJob job;
  std::string owner_type = body.required_string("outputOwnerType");
  if (owner_type == "org") {
    job.output_owner = Owner{"org", std::nullopt};
  } else if (owner_type == "user") {
    // A member's output goes to the member who queues it.
    if (!standing.membership)
      throw bad_field("outputOwnerType", "you are not a member of this clan");
    job.output_owner = Owner{"user", standing.membership->id};
  } else {
    throw bad_field("outputOwnerType", "must be \"org\" or \"user\"");
  }
  // A missing quantity means 1. The range is checked before the cast to int further down: 100000
  // passes, 0 and 100001 are refused.
  auto quantity = body.optional_integer("quantity").value_or(1);
  if (quantity < 1 || quantity > kMaxJobQuantity) {
    throw bad_field("quantity", "must be a whole number from 1 to 100000");
  }
  job.org_id = standing.org.id;
  job.recipe_id = recipe->id;
  // The job carries the recipe's output name and craft time itself, beside the recipe id.
  job.output_name = recipe->output_name;
  job.quantity = static_cast<int>(quantity);
  job.location_name = text::one_line_name("locationName", body.optional_string("locationName"));
  job.craft_time_seconds = recipe->craft_time_seconds;
  job.status = "queued";
  // With no membership in the standing, which only "org" output lets this far, the creator is
  // recorded as 0.
  job.created_by = standing.membership ? standing.membership->id : 0;
  Id id = call.repo.insert_craft_job(job);
  send_json(res, 201, {{"id", id_text(id)}});
}

void advance_craft_job(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  auto job = existing_job(call, standing);
  // Each call moves the job one step, so a queued job needs two calls to be completed. In any
  // other state the job stays as it is and the caller gets a conflict.
  if (job.status == "queued") {
    call.repo.set_craft_job_status(job.id, "in_progress");
  } else if (job.status == "in_progress") {
    call.repo.set_craft_job_status(job.id, "completed");
  } else {
    throw conflict("a " + job.status + " job cannot advance");
  }
  send_no_content(res);
}

void cancel_craft_job(Call& call, Response& res) {
  auto standing = clan_standing(call.repo, call.caller(), call.id_param(0, "clan"));
  auto job = existing_job(call, standing);
  if (job.status != "queued" && job.status != "in_progress") {
    throw conflict("a " + job.status + " job cannot be cancelled");
  }
  call.repo.set_craft_job_status(job.id, "cancelled");
  send_no_content(res);
}

}  // namespace tallyhold::handlers
