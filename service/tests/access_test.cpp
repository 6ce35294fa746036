#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "domain/domain_error.hpp"
#include "http/api_error.hpp"
#include "http/router.hpp"
#include "service_harness.hpp"

namespace tallyhold::testing {
namespace {

const std::string kClanPattern = "/api/v1/orgs/([^/]+)";

// Every clan route as registered, e.g. "POST /members/{id}/approve" (the
// path after the clan's own part).
std::vector<std::string> registered_clan_routes() {
  Router router;
  register_routes(router);
  std::vector<std::string> found;
  for (const Route& route : router.routes()) {
    if (!route.source.starts_with(kClanPattern + "/")) continue;
    std::string rest = route.source.substr(kClanPattern.size());
    rest = std::regex_replace(rest, std::regex(R"(\(\[\^/\]\+\))"), std::string("{id}"));
    found.push_back(route.method + " " + std::regex_replace(rest, std::regex(R"(\\\.)"), "."));
  }
  return found;
}

// What one route is sent: the id that fills {id}, a body that a clan manager
// may send, and the status a plain member (active, no level, no role) gets.
struct Row {
  std::string id;
  std::optional<json> body;
  int plain_member;
};

// Every clan route, sent by each kind of caller who has no business there:
// signed out (401), the owner of another clan, a member still waiting for
// approval (both 403) and a plain member (what such a member may do, and 403
// for the rest). The owner then sends the same requests, so every refusal
// above comes from the caller and not from a bad body or a missing id. A new
// clan route without a row here fails the test.
TEST(ClanAccess, EveryClanRouteChecksWhoIsAsking) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org");
  std::string org = service.create_clan(owner);
  const std::string base = "/api/v1/orgs/" + org;
  std::string owner_id = service.membership_id(owner, org);
  auto [plain, plain_id] = service.add_member(owner, org, "plain@example.org");
  std::string code = service.join_code(owner, org);
  auto applicant = [&](const std::string& email) {
    std::string token = service.sign_in(email);
    EXPECT_EQ(service.post("/api/v1/orgs/join", token, {{"code", code}}).status, 204);
    return std::pair{token, service.membership_id(token, org)};
  };
  std::string pending = applicant("pending@example.org").first;
  std::string to_approve = applicant("approve@example.org").second;
  std::string to_reject = applicant("reject@example.org").second;
  std::string stranger = service.sign_in("stranger@example.org");
  service.create_clan(stranger, "Elsewhere");

  const std::string copper = service.material_id("Copper");
  const json stock_write = {{"catalogItemId", copper},
                            {"ownerType", "org"},
                            {"quantity", 0},
                            {"scu", 1},
                            {"cscu", 100},
                            {"quality", 500},
                            {"locationName", "Area18"}};
  ASSERT_EQ(service.post(base + "/stock", owner, stock_write).status, 200);
  std::string stock_id = service.get(base + "/stock", owner).body["stock"][0]["id"];
  std::string blueprint_id = service.get(base + "/blueprints", owner).body["blueprints"][0]["id"];
  std::string recipe_id = service.get("/api/v1/recipes?q=Bracer", owner).body["recipes"][0]["id"];
  const json job = {{"recipeId", recipe_id}, {"outputOwnerType", "org"}, {"quantity", 1}};
  auto queued = service.post(base + "/craft-jobs", owner, job);
  ASSERT_EQ(queued.status, 201);
  const json proposal = {{"catalogItemId", service.catalog_id("Bracer Cooler")},
                         {"fromOwnerType", "org"},
                         {"toOwnerType", "user"},
                         {"toOwnerMembershipId", plain_id},
                         {"quantity", 1}};
  auto first = service.post(base + "/transfers", owner, proposal);
  auto second = service.post(base + "/transfers", owner, proposal);
  ASSERT_EQ(first.status, 201);
  ASSERT_EQ(second.status, 201);

  json patched = stock_write;
  patched["scu"] = 2;
  patched["cscu"] = 200;
  const std::vector<std::pair<std::string, Row>> rows = {
      {"GET /members", {"", std::nullopt, 200}},
      {"POST /members/{id}/approve", {to_approve, std::nullopt, 403}},
      {"POST /members/{id}/reject", {to_reject, std::nullopt, 403}},
      {"PUT /members/{id}/roles", {plain_id, json{{"roleKeys", {"minero"}}}, 403}},
      {"GET /stock", {"", std::nullopt, 200}},
      {"GET /stock.csv", {"", std::nullopt, 200}},
      {"POST /stock", {"", stock_write, 403}},
      {"PATCH /stock/{id}", {stock_id, patched, 403}},
      {"DELETE /stock/{id}", {stock_id, std::nullopt, 403}},
      {"GET /stock/history", {"", std::nullopt, 200}},
      // A body given as text is sent as a spreadsheet.
      {"POST /stock/import", {"", json("item,owner_type,scu\r\nCopper,org,1\r\n"), 403}},
      {"GET /locations", {"", std::nullopt, 200}},
      {"GET /blueprints", {"", std::nullopt, 200}},
      // Another member's blueprint: only managers change those.
      {"PUT /blueprints/{id}",
       {blueprint_id, json{{"owned", true}, {"membershipId", owner_id}}, 403}},
      {"GET /blueprints/{id}/recipe", {blueprint_id, std::nullopt, 200}},
      {"GET /craft-jobs", {"", std::nullopt, 200}},
      {"POST /craft-jobs", {"", job, 403}},
      {"POST /craft-jobs/{id}/advance", {queued.body["id"].get<std::string>(), std::nullopt, 403}},
      {"POST /craft-jobs/{id}/cancel", {queued.body["id"].get<std::string>(), std::nullopt, 403}},
      {"GET /transfers", {"", std::nullopt, 200}},
      {"GET /transfers.csv", {"", std::nullopt, 200}},
      {"POST /transfers", {"", proposal, 201}},
      // Goods leaving the clan: the receiving member has no say on their own.
      {"POST /transfers/{id}/accept", {first.body["id"].get<std::string>(), std::nullopt, 403}},
      {"POST /transfers/{id}/reject", {second.body["id"].get<std::string>(), std::nullopt, 403}},
  };

  const auto routes = registered_clan_routes();
  for (const auto& route : routes) {
    bool listed =
        std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.first == route; });
    EXPECT_TRUE(listed) << "no access row for the clan route " << route;
  }
  for (const auto& [route, row] : rows) {
    EXPECT_NE(std::find(routes.begin(), routes.end(), route), routes.end())
        << "an access row for a route that is not registered: " << route;
  }

  auto send = [&](const std::string& route, const Row& row, const std::string& token) {
    std::string method = route.substr(0, route.find(' '));
    std::string path = base + route.substr(route.find(' ') + 1);
    if (auto at = path.find("{id}"); at != std::string::npos) path.replace(at, 4, row.id);
    if (row.body && row.body->is_string()) {
      return service.request(method, path, token, row.body->get<std::string>(), "text/csv");
    }
    return service.request(method, path, token,
                           row.body ? std::optional<std::string>(row.body->dump()) : std::nullopt);
  };

  struct Caller {
    std::string name;
    std::string token;
    int status;
  };
  const std::vector<Caller> outsiders = {
      {"signed out", "", 401},
      {"another clan's owner", stranger, 403},
      {"a pending member", pending, 403},
  };
  std::string before = service.snapshot();
  for (const auto& caller : outsiders) {
    for (const auto& [route, row] : rows) {
      SCOPED_TRACE(caller.name + ": " + route);
      auto reply = send(route, row, caller.token);
      EXPECT_EQ(reply.status, caller.status);
      EXPECT_TRUE(reply.body.is_object() && reply.body["error"].is_string()) << reply.raw;
    }
  }
  EXPECT_EQ(service.snapshot(), before);

  for (const auto& [route, row] : rows) {
    SCOPED_TRACE("a plain member: " + route);
    std::string unchanged = service.snapshot();
    auto reply = send(route, row, plain);
    EXPECT_EQ(reply.status, row.plain_member) << reply.raw;
    if (row.plain_member == 403) EXPECT_EQ(service.snapshot(), unchanged);
  }

  // Every write raises the clan's revision, which list reads are tagged by;
  // a read leaves it alone.
  auto revision = [&] {
    return std::stoll(service.query("SELECT revision FROM orgs WHERE id = " + org));
  };
  for (const auto& [route, row] : rows) {
    SCOPED_TRACE("the owner: " + route);
    const auto before_route = revision();
    auto reply = send(route, row, owner);
    EXPECT_GE(reply.status, 200);
    EXPECT_LT(reply.status, 300) << reply.raw;
    if (route.starts_with("GET ")) {
      EXPECT_EQ(revision(), before_route);
    } else {
      EXPECT_GT(revision(), before_route);
    }
  }
}

// Domain rules refuse with a kind; the HTTP layer alone turns it into a status.
TEST(Errors, EachDomainRefusalHasOneStatus) {
  const std::vector<std::pair<DomainError, int>> cases = {
      {bad_field("quality", "must be a whole number"), 400},
      {forbidden("only clan managers may do this"), 403},
      {not_found("member"), 404},
      {conflict("this transfer is already accepted"), 409},
  };
  for (const auto& [refusal, status] : cases) {
    SCOPED_TRACE(refusal.what());
    ApiError answered(refusal);
    EXPECT_EQ(answered.status(), status);
    EXPECT_STREQ(answered.what(), refusal.what());
  }
  EXPECT_STREQ(not_found("member").what(), "member not found");
}

// The rules of the domain know nothing of HTTP, handlers or settings.
TEST(Errors, DomainCodeIncludesNoLayerAboveIt) {
  // The compiler names this file relative to the build's top folder, two
  // above the service executable.
  std::filesystem::path here = __FILE__;
  if (here.is_relative()) {
    here = std::filesystem::path(TALLYHOLD_SERVICE_BINARY).parent_path().parent_path() / here;
  }
  const auto domain = here.parent_path().parent_path() / "src" / "domain";
  const std::vector<std::string> above = {"http/", "handlers/", "app/"};
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(domain)) {
    ++files;
    std::ifstream source(entry.path());
    std::string line;
    while (std::getline(source, line)) {
      if (!line.starts_with("#include \"")) continue;
      for (const auto& folder : above) {
        EXPECT_FALSE(line.starts_with("#include \"" + folder))
            << entry.path().filename() << ": " << line;
      }
    }
  }
  EXPECT_GT(files, 0) << domain;
}

}  // namespace
}  // namespace tallyhold::testing
