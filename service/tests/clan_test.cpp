/*
 * Checks over HTTP how clans are created and joined, who may open them, and how their members are
 * approved, removed and given roles. The usual path is that an owner creates a clan, an applicant
 * posts its join code and becomes pending, and a manager's approval makes the membership active.
 * Each test has its own ServiceHarness, so accounts and clans are not shared between tests. Groups
 * of refused calls are followed by a snapshot comparison, to show that they wrote nothing.
 */
#include <gtest/gtest.h>

#include <regex>

#include "service_harness.hpp"

namespace tallyhold::testing {
namespace {

TEST(Clans, CreatingMakesTheCallerItsOwner) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org", "Owner");
  auto created = service.post("/api/v1/orgs", owner, {{"name", "  Brask Industries  "}});
  ASSERT_EQ(created.status, 201);
  ASSERT_TRUE(created.body["id"].is_string());
  ASSERT_TRUE(created.body["join_code"].is_string());
  std::string code = created.body["join_code"];
  // Eight characters from an alphabet of 31: capitals without I, L and O, and digits without 0 and
  // 1. regex_match covers the whole string, so a longer code fails as well.
  EXPECT_TRUE(std::regex_match(code, std::regex("[A-HJKMNP-Z2-9]{8}"))) << code;

  auto me = service.get("/api/v1/me", owner);
  ASSERT_EQ(me.body["memberships"].size(), 1u);
  const auto& m = me.body["memberships"][0];
  EXPECT_EQ(m["org_id"], created.body["id"]);
  // The spaces around the posted name are gone, and the slug is made from the trimmed name: lower
  // case, with a hyphen for the inner space.
  EXPECT_EQ(m["name"], "Brask Industries");
  EXPECT_EQ(m["slug"], "brask-industries");
  EXPECT_EQ(m["status"], "active");
  EXPECT_EQ(m["is_owner"], true);
  // The owner manages the clan without holding any role; management_level is reported separately
  // from the roles.
  EXPECT_EQ(m["roles"], json::array());
  EXPECT_EQ(m["management_level"], "admin");
  EXPECT_EQ(m["join_code"], code);

  auto members = service.get("/api/v1/orgs/" + m["org_id"].get<std::string>() + "/members", owner);
  ASSERT_EQ(members.status, 200);
  ASSERT_EQ(members.body["members"].size(), 1u);
  const auto& row = members.body["members"][0];
  EXPECT_TRUE(row["membership_id"].is_string());
  EXPECT_EQ(row["display_name"], "Owner");
  EXPECT_EQ(row["email"], "owner@example.org");
  EXPECT_EQ(row["status"], "active");
  EXPECT_EQ(row["is_owner"], true);
  EXPECT_EQ(row["management_level"], "admin");
  EXPECT_EQ(row["roles"], json::array());
}

TEST(Clans, NamesKeepMarkupAndQuotesAsText) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org");
  // Holds both markup and an SQL fragment; the name has to come back byte for byte, neither
  // escaped nor stripped.
  const std::string name = "<b>Robert'); DROP TABLE orgs;--</b>";
  service.create_clan(owner, name);
  EXPECT_EQ(service.get("/api/v1/me", owner).body["memberships"][0]["name"], name);
  // Creating and listing another clan still works, so the SQL in the first name was stored as text
  // and not run.
  service.create_clan(owner, "Second");
  EXPECT_EQ(service.get("/api/v1/me", owner).body["memberships"].size(), 2u);
}

TEST(Clans, BadCreateBodiesWriteNothing) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org");
  // The body is raw text rather than json because some of the cases are not valid JSON at all.
  struct Case {
    std::string body;
    int status;
    std::string mentions;
  };
  const std::vector<Case> cases = {
      {"{}", 400, "name"},
      {R"({"name":""})", 400, "name"},
      {R"({"name":"   "})", 400, "name"},
      {R"({"name":5})", 400, "name"},
      {R"({"name":")" + std::string(81, 'x') + R"("})", 400, "name"},
      {R"({"name":"Bra\u0000sk"})", 400, "U+0000"},
      {R"(["name"])", 400, "object"},
      {R"({"name":)", 400, "JSON"},
      {"", 400, "JSON"},
  };
  // Taken after the sign-in, so that the owner's account is already part of the state compared.
  std::string before = service.snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto reply = service.request("POST", "/api/v1/orgs", owner, c.body);
    EXPECT_EQ(reply.status, c.status);
    // Asserted first, because looking up "error" in something that is not an object would throw
    // instead of failing this case.
    ASSERT_TRUE(reply.body.is_object());
    EXPECT_NE(reply.body["error"].get<std::string>().find(c.mentions), std::string::npos)
        << reply.raw;
  }
  EXPECT_EQ(service.snapshot(), before);
}

TEST(Clans, JoiningByCodeMakesAPendingRequest) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org");
  std::string org = service.create_clan(owner);
  std::string code = service.join_code(owner, org);
  std::string pilot = service.sign_in("pilot@example.org");

  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  // Codes are accepted in lower case and with spaces around them, as they may arrive when typed or
  // pasted.
  EXPECT_EQ(service.post("/api/v1/orgs/join", pilot, {{"code", "  " + lower + " "}}).status, 204);
  auto me = service.get("/api/v1/me", pilot).body["memberships"];
  ASSERT_EQ(me.size(), 1u);
  EXPECT_EQ(me[0]["status"], "pending");
  EXPECT_EQ(me[0]["management_level"], "member");
  EXPECT_EQ(me[0]["is_owner"], false);
  EXPECT_EQ(me[0]["roles"], json::array());
  // The join code is withheld while the membership is pending.
  EXPECT_TRUE(me[0]["join_code"].is_null());

  std::string before = service.snapshot();
  // Asking twice conflicts whatever the state of the membership: the pilot's is pending, the
  // owner's active.
  EXPECT_EQ(service.post("/api/v1/orgs/join", pilot, {{"code", code}}).status, 409);
  EXPECT_EQ(service.post("/api/v1/orgs/join", owner, {{"code", code}}).status, 409);
  // This code fits the alphabet and length of real ones, so the 404 means no such clan and not a
  // malformed code.
  auto unknown = service.post("/api/v1/orgs/join", pilot, {{"code", "ZZZZ2222"}});
  EXPECT_EQ(unknown.status, 404);
  EXPECT_TRUE(unknown.body["error"].is_string());
  EXPECT_EQ(service.post("/api/v1/orgs/join", pilot, json::object()).status, 400);
  EXPECT_EQ(service.snapshot(), before);

  // A pending member cannot open the clan yet.
  EXPECT_EQ(service.get("/api/v1/orgs/" + org + "/members", pilot).status, 403);
}

TEST(Clans, ClanPathsNeedAnActiveMembership) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org");
  std::string org = service.create_clan(owner);
  std::string outsider = service.sign_in("outsider@example.org");
  std::string admin = service.sign_in(ServiceHarness::kAdminEmail);

  EXPECT_EQ(service.get("/api/v1/orgs/" + org + "/stock", outsider).status, 403);
  EXPECT_EQ(service.get("/api/v1/orgs/" + org + "/stock", owner).status, 200);
  // The platform administrator gets in without a membership.
  EXPECT_EQ(service.get("/api/v1/orgs/" + org + "/stock", admin).status, 200);
  // An unknown clan gives 404 even to a signed-in user, while an existing one the user is not in
  // gives 403.
  EXPECT_EQ(service.get("/api/v1/orgs/999/stock", owner).status, 404);
  EXPECT_EQ(service.get("/api/v1/orgs/abc/stock", owner).status, 404);
  // The id with a leading zero is not accepted as another spelling of the same clan, even for its
  // owner.
  EXPECT_EQ(service.get("/api/v1/orgs/0" + org + "/stock", owner).status, 404);
}

// One caller to try, with the outcome expected of them; the name labels failures.
struct Actor {
  std::string name;
  std::string token;
  bool allowed;
};

// Everyone who may or may not manage members, in one clan.
std::vector<Actor> member_managers(ServiceHarness& service, const std::string& owner,
                                   const std::string& org) {
  // Management comes from being the owner, from the level "encargado" (passed apart from the
  // roles) or from being platform administrator. The roles "tesoro" and "crafter" do not grant it.
  // The outsider signs in but does not join.
  std::vector<Actor> actors = {
      {"owner", owner, true},
      {"encargado", service.add_member(owner, org, "boss@example.org", {}, "encargado").first,
       true},
      {"platform admin", service.sign_in(ServiceHarness::kAdminEmail), true},
      {"tesoro", service.add_member(owner, org, "treasury@example.org", {"tesoro"}).first, false},
      {"crafter", service.add_member(owner, org, "crafter@example.org", {"crafter"}).first, false},
      {"plain member", service.add_member(owner, org, "plain@example.org").first, false},
      {"outsider", service.sign_in("outsider@example.org"), false},
  };
  return actors;
}

TEST(Members, OnlyManagersApproveRejectAndSetRoles) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org");
  std::string org = service.create_clan(owner);
  std::string code = service.join_code(owner, org);
  const std::string base = "/api/v1/orgs/" + org + "/members/";

  int n = 0;
  for (const auto& actor : member_managers(service, owner, org)) {
    SCOPED_TRACE(actor.name);
    // A fresh applicant for each actor, since an allowed actor approves and then removes theirs.
    std::string applicant = service.sign_in("applicant" + std::to_string(++n) + "@example.org");
    ASSERT_EQ(service.post("/api/v1/orgs/join", applicant, {{"code", code}}).status, 204);
    std::string id = service.membership_id(applicant, org);
    const int refused = 403;

    std::string before = service.snapshot();
    // Roles are set while the applicant is still pending; the check after the approval shows that
    // they are kept.
    auto roles = service.put(base + id + "/roles", actor.token, {{"roleKeys", {"minero"}}});
    EXPECT_EQ(roles.status, actor.allowed ? 204 : refused);
    auto approve = service.action(base + id + "/approve", actor.token);
    EXPECT_EQ(approve.status, actor.allowed ? 204 : refused);
    if (!actor.allowed) {
      EXPECT_TRUE(approve.body["error"].is_string());
      // One comparison covers both refused calls, the roles and the approval.
      EXPECT_EQ(service.snapshot(), before);
      continue;
    }
    auto me = service.get("/api/v1/me", applicant).body["memberships"][0];
    EXPECT_EQ(me["status"], "active");
    EXPECT_EQ(me["roles"], json::array({"minero"}));
    // A second approval conflicts because the member is already active. Rejecting still works
    // then, and removes the active member.
    EXPECT_EQ(service.action(base + id + "/approve", actor.token).status, 409);
    EXPECT_EQ(service.action(base + id + "/reject", actor.token).status, 204);
    EXPECT_TRUE(service.get("/api/v1/me", applicant).body["memberships"].empty());
  }
}

TEST(Members, RejectingRemovesAMemberButNeverTheOwner) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org");
  std::string org = service.create_clan(owner);
  auto [pilot, pilot_id] = service.add_member(owner, org, "pilot@example.org", {"minero"});
  const std::string base = "/api/v1/orgs/" + org + "/members/";

  std::string owner_id = service.membership_id(owner, org);
  std::string admin = service.sign_in(ServiceHarness::kAdminEmail);
  // Neither the owner nor the platform administrator can remove the owner; it is a conflict, not a
  // lack of permission.
  EXPECT_EQ(service.action(base + owner_id + "/reject", owner).status, 409);
  EXPECT_EQ(service.action(base + owner_id + "/reject", admin).status, 409);

  ASSERT_EQ(service.action(base + pilot_id + "/reject", owner).status, 204);
  // The pilot's token was issued before the removal, yet access ends at once.
  EXPECT_EQ(service.get("/api/v1/orgs/" + org + "/stock", pilot).status, 403);
  auto members = service.get("/api/v1/orgs/" + org + "/members", owner).body["members"];
  EXPECT_EQ(members.size(), 1u);
  // The membership id no longer exists after the removal, so repeating it gives 404 and not
  // another 204.
  EXPECT_EQ(service.action(base + pilot_id + "/reject", owner).status, 404);
  EXPECT_EQ(service.action(base + "999/approve", owner).status, 404);

  // A removed member may ask again, and starts over without roles.
  ASSERT_EQ(
      service.post("/api/v1/orgs/join", pilot, {{"code", service.join_code(owner, org)}}).status,
      204);
  // The "minero" role from the first membership does not return with the new request.
  auto again = service.get("/api/v1/me", pilot).body["memberships"][0];
  EXPECT_EQ(again["status"], "pending");
  EXPECT_EQ(again["roles"], json::array());
}

TEST(Members, RolesAreCheckedAndReplacedAsAWholeSet) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org");
  std::string org = service.create_clan(owner);
  auto [pilot, id] = service.add_member(owner, org, "pilot@example.org", {"minero"});
  const std::string path = "/api/v1/orgs/" + org + "/members/" + id + "/roles";

  // The new list replaces "minero" instead of adding to it, and the repeated "crafter" is stored
  // once.
  ASSERT_EQ(service.put(path, owner, {{"roleKeys", {"crafter", "tesoro", "crafter"}}}).status, 204);
  EXPECT_EQ(service.get("/api/v1/me", pilot).body["memberships"][0]["roles"],
            json::array({"crafter", "tesoro"}));

  std::string before = service.snapshot();
  // The first body mixes a known role with an unknown one: the whole list is refused, and the
  // known role is not applied on its own.
  for (const json& body : {json{{"roleKeys", {"crafter", "pirate"}}}, json{{"roleKeys", "tesoro"}},
                           json{{"roleKeys", {1}}}, json::object()}) {
    SCOPED_TRACE(body.dump());
    auto reply = service.put(path, owner, body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_NE(reply.body["error"].get<std::string>().find("roleKeys"), std::string::npos);
  }
  EXPECT_EQ(service.snapshot(), before);

  // An empty list is valid and clears all roles, unlike a body without roleKeys, which is refused
  // above.
  ASSERT_EQ(service.put(path, owner, {{"roleKeys", json::array()}}).status, 204);
  EXPECT_EQ(service.get("/api/v1/me", pilot).body["memberships"][0]["roles"], json::array());
}

TEST(Members, RolesListHasTheBuiltInLabels) {
  ServiceHarness service;
  auto reply = service.get("/api/v1/roles", service.sign_in("a@example.org"));
  ASSERT_EQ(reply.status, 200);
  // The comparison is exact: the same roles in the same order, with no further keys in any entry.
  EXPECT_EQ(reply.body["roles"], json::parse(R"([
    {"key":"tesoro","label":"Treasury"},{"key":"minero","label":"Miner"},
    {"key":"chatarrero","label":"Salvager"},{"key":"crafter","label":"Crafter"},
    {"key":"usuario","label":"User"}])"));
}

}  // namespace
}  // namespace tallyhold::testing
