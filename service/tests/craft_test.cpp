#include <gtest/gtest.h>

#include "service_harness.hpp"

namespace tallyhold::testing {
namespace {

class CraftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = service.sign_in("owner@example.org");
    org = service.create_clan(owner);
    jobs = "/api/v1/orgs/" + org + "/craft-jobs";
    std::tie(crafter, std::ignore) =
        service.add_member(owner, org, "crafter@example.org", {"crafter"});
    auto found = service.get("/api/v1/recipes?q=Bracer", owner).body["recipes"];
    recipe = found.at(0);
  }

  std::string queue(const std::string& token, json body = json::object()) {
    json full = {{"recipeId", recipe["id"]}, {"outputOwnerType", "org"}};
    full.update(body);
    auto reply = service.post(jobs, token, full);
    EXPECT_EQ(reply.status, 201) << reply.raw;
    return reply.body.value("id", "");
  }

  json job(const std::string& id) {
    auto j_reply = service.get(jobs, owner);
    for (const auto& j : j_reply.body["jobs"]) {
      if (j["id"] == id) return j;
    }
    return nullptr;
  }

  ServiceHarness service;
  std::string owner, org, jobs, crafter;
  json recipe;
};

TEST_F(CraftTest, QueuedJobsCarryTheRecipeAndOwner) {
  std::string for_clan = queue(owner);
  std::string for_me =
      queue(crafter, {{"outputOwnerType", "user"}, {"quantity", 3}, {"locationName", "Area18"}});
  auto clan_job = job(for_clan);
  EXPECT_EQ(clan_job["output_name"], "Bracer Cooler");
  EXPECT_EQ(clan_job["quantity"], 1);
  EXPECT_EQ(clan_job["output_owner_type"], "org");
  EXPECT_TRUE(clan_job["owner_email"].is_null());
  EXPECT_EQ(clan_job["craft_time_seconds"], recipe["craft_time_seconds"]);
  EXPECT_EQ(clan_job["status"], "queued");
  auto my_job = job(for_me);
  EXPECT_EQ(my_job["quantity"], 3);
  EXPECT_EQ(my_job["output_owner_type"], "user");
  EXPECT_EQ(my_job["owner_email"], "crafter@example.org");
}

TEST_F(CraftTest, JobsMoveOnlyAlongTheirStates) {
  struct Step {
    std::string action;
    int status;
    std::string state;
  };
  const std::vector<std::vector<Step>> paths = {
      {{"advance", 204, "in_progress"},
       {"advance", 204, "completed"},
       {"advance", 409, "completed"},
       {"cancel", 409, "completed"}},
      {{"cancel", 204, "cancelled"}, {"advance", 409, "cancelled"}, {"cancel", 409, "cancelled"}},
      {{"advance", 204, "in_progress"},
       {"cancel", 204, "cancelled"},
       {"advance", 409, "cancelled"}},
  };
  for (const auto& path : paths) {
    std::string id = queue(owner);
    for (const auto& step : path) {
      SCOPED_TRACE(id + " " + step.action + " -> " + step.state);
      auto reply = service.action(jobs + "/" + id + "/" + step.action, crafter);
      EXPECT_EQ(reply.status, step.status);
      if (step.status == 409) EXPECT_TRUE(reply.body["error"].is_string());
      EXPECT_EQ(job(id)["status"], step.state);
    }
  }
  EXPECT_EQ(service.action(jobs + "/999/advance", owner).status, 404);
}

TEST_F(CraftTest, RolesGateQueueingAndRunning) {
  struct Actor {
    std::string name;
    std::string token;
    bool may_queue;
    bool may_run;
  };
  const std::vector<Actor> actors = {
      {"owner", owner, true, true},
      {"encargado", service.add_member(owner, org, "boss@example.org", {}, "encargado").first, true,
       true},
      {"platform admin", service.sign_in(ServiceHarness::kAdminEmail), true, true},
      {"crafter", crafter, true, true},
      {"tesoro", service.add_member(owner, org, "t@example.org", {"tesoro"}).first, true, false},
      {"minero", service.add_member(owner, org, "m@example.org", {"minero"}).first, false, false},
      {"plain", service.add_member(owner, org, "p@example.org").first, false, false},
  };
  for (const auto& actor : actors) {
    SCOPED_TRACE(actor.name);
    std::string before = service.snapshot();
    auto queued =
        service.post(jobs, actor.token, {{"recipeId", recipe["id"]}, {"outputOwnerType", "org"}});
    EXPECT_EQ(queued.status, actor.may_queue ? 201 : 403);
    if (!actor.may_queue) EXPECT_EQ(service.snapshot(), before);

    std::string id = queue(owner);
    EXPECT_EQ(service.action(jobs + "/" + id + "/advance", actor.token).status,
              actor.may_run ? 204 : 403);
    EXPECT_EQ(service.action(jobs + "/" + id + "/cancel", actor.token).status,
              actor.may_run ? 204 : 403);
    EXPECT_EQ(job(id)["status"], actor.may_run ? "cancelled" : "queued");
  }
}

TEST_F(CraftTest, BadJobsNameTheFieldAndWriteNothing) {
  struct Case {
    std::string field;
    json body;
  };
  const std::vector<Case> cases = {
      {"recipeId", {{"recipeId", "98765"}, {"outputOwnerType", "org"}}},
      {"recipeId", {{"outputOwnerType", "org"}}},
      {"outputOwnerType", {{"recipeId", recipe["id"]}, {"outputOwnerType", "guild"}}},
      {"quantity", {{"recipeId", recipe["id"]}, {"outputOwnerType", "org"}, {"quantity", 0}}},
      {"quantity", {{"recipeId", recipe["id"]}, {"outputOwnerType", "org"}, {"quantity", 1.5}}},
      {"quantity", {{"recipeId", recipe["id"]}, {"outputOwnerType", "org"}, {"quantity", "2"}}},
  };
  std::string before = service.snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto reply = service.post(jobs, owner, c.body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_NE(reply.body["error"].get<std::string>().find(c.field), std::string::npos) << reply.raw;
  }
  EXPECT_EQ(service.snapshot(), before);
}

TEST_F(CraftTest, JobsLeaveStockAlone) {
  json write = {{"catalogItemId", service.material_id("Aluminum")},
                {"ownerType", "org"},
                {"quantity", 0},
                {"scu", 5},
                {"quality", 1}};
  ASSERT_EQ(service.post("/api/v1/orgs/" + org + "/stock", owner, write).status, 200);
  auto before = service.query("SELECT * FROM stock");
  std::string id = queue(owner);
  service.action(jobs + "/" + id + "/advance", owner);
  service.action(jobs + "/" + id + "/advance", owner);
  EXPECT_EQ(job(id)["status"], "completed");
  EXPECT_EQ(service.query("SELECT * FROM stock"), before);
}

}  // namespace
}  // namespace tallyhold::testing
