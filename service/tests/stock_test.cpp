/*
 * Exercises a clan's stock list over HTTP: adding, merging, editing and deleting entries, who may
 * do so, and which amounts are accepted. For every test the fixture starts a fresh service, signs
 * in an owner and creates a clan, and the tests then send JSON to that clan's stock path and read
 * the list back. Refusals are checked twice, by status and error text and by comparing a snapshot
 * of the whole database from before and after. Table-driven tests often use the case name as the
 * location, which keeps their entries apart and makes them easy to find again.
 */
#include <gtest/gtest.h>

#include <set>

#include "service_harness.hpp"

namespace tallyhold::testing {
namespace {

// GoogleTest builds a new fixture object for each test, so no entries, members or ids carry over
// from one test to the next.
class StockTest : public ::testing::Test {
 protected:
  // The order matters: the clan needs the owner's token, and the path needs the clan's id. Copper
  // stands for materials measured in SCU, Hadanite for those counted in units.
  void SetUp() override {
    owner = service.sign_in("owner@example.org", "Owner");
    org = service.create_clan(owner);
    path = "/api/v1/orgs/" + org + "/stock";
    copper = service.material_id("Copper");
    hadanite = service.material_id("Hadanite");
  }

  // Fetches the list anew on each call, as the owner sees it. The tests do not rely on the order
  // of entries: they match on fields, or take the first where a single entry exists.
  json stock() { return service.get(path, owner).body["stock"]; }

  ServiceHarness service;
  std::string owner, org, path, copper, hadanite;
};

// Entries with the same item, owner, quality and place are one entry, and adding to it sums the
// amounts. The answer's merged flag tells whether an existing entry took the addition.
TEST_F(StockTest, AddingMergesSameItemOwnerQualityAndPlace) {
  json write = {{"catalogItemId", copper},
                {"ownerType", "org"},
                {"quantity", 0},
                {"scu", 2.5},
                {"cscu", 250},
                {"quality", 700},
                {"locationName", "Area18"}};
  auto first = service.post(path, owner, write);
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body, json({{"merged", false}}));

  write["scu"] = 1.25;
  write["cscu"] = 125;
  // Place names are compared without regard to case or outer spaces, so this is still Area18, and
  // the entry keeps the first spelling.
  write["locationName"] = "  aREA18 ";
  EXPECT_EQ(service.post(path, owner, write).body["merged"], true);

  auto rows = stock();
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  EXPECT_TRUE(row["id"].is_string());
  EXPECT_EQ(row["category"], "material");
  EXPECT_EQ(row["catalog_item_id"], copper);
  EXPECT_EQ(row["item_name"], "Copper");
  EXPECT_EQ(row["material_type"], "mineria_material");
  EXPECT_EQ(row["uses_cscu"], true);
  EXPECT_EQ(row["quality"], 700);
  // 2.5 + 1.25 SCU, and in step with it 250 + 125 cSCU.
  EXPECT_DOUBLE_EQ(row["scu"].get<double>(), 3.75);
  EXPECT_DOUBLE_EQ(row["cscu"].get<double>(), 375);
  EXPECT_EQ(row["quantity"], 0);
  EXPECT_EQ(row["location_name"], "Area18");
  EXPECT_EQ(row["owner_type"], "org");
  EXPECT_TRUE(row["owner_membership_id"].is_null());
  EXPECT_TRUE(row["owner_name"].is_null());
  EXPECT_TRUE(row["updated_at"].is_string());

  // Any difference in the key makes a new row.
  json other_quality = write;
  other_quality["quality"] = 701;
  EXPECT_EQ(service.post(path, owner, other_quality).body["merged"], false);
  json other_place = write;
  other_place["locationName"] = "Lorville";
  EXPECT_EQ(service.post(path, owner, other_place).body["merged"], false);
  // A missing place is a key value of its own: the first such write opens an entry and the second
  // merges into it. A plain SQL comparison would not do this, as NULL never equals NULL.
  json no_place = write;
  no_place.erase("locationName");
  EXPECT_EQ(service.post(path, owner, no_place).body["merged"], false);
  EXPECT_EQ(service.post(path, owner, no_place).body["merged"], true);
  // The first entry, the one of quality 701, the one at Lorville and the one without a place.
  EXPECT_EQ(stock().size(), 4u);
}

// The key holds the member who owns the goods, not the one who writes: pilot and clan owner both
// add to the pilot's entry, while the same goods owned by the clan stay apart.
TEST_F(StockTest, MemberOwnedRowsNameTheirOwner) {
  auto [pilot, pilot_id] = service.add_member(owner, org, "pilot@example.org", {"minero"});
  // add_member takes no display name, so the test sets one to tell owner_name from the e-mail
  // address.
  service.sql("UPDATE users SET display_name = 'Pilot' WHERE email = 'pilot@example.org'");
  json write = {{"catalogItemId", hadanite},
                {"ownerType", "user"},
                {"ownerMembershipId", pilot_id},
                {"quantity", 4},
                {"quality", 0}};
  ASSERT_EQ(service.post(path, pilot, write).status, 200);
  EXPECT_EQ(service.post(path, owner, write).body["merged"], true);
  write["ownerType"] = "org";
  write.erase("ownerMembershipId");
  EXPECT_EQ(service.post(path, owner, write).body["merged"], false);

  auto rows = stock();
  ASSERT_EQ(rows.size(), 2u);
  // Picks the pilot's entry whichever way round the two are listed.
  auto mine = rows[0]["owner_type"] == "user" ? rows[0] : rows[1];
  EXPECT_EQ(mine["owner_membership_id"], pilot_id);
  EXPECT_EQ(mine["owner_name"], "Pilot");
  EXPECT_EQ(mine["owner_email"], "pilot@example.org");
  // Two writes of 4 units each, one by the pilot and one by the clan owner.
  EXPECT_EQ(mine["quantity"], 8);
  EXPECT_EQ(mine["material_type"], "mineria_gema");
  EXPECT_EQ(mine["uses_cscu"], false);
  EXPECT_TRUE(mine["scu"].is_null());
}

// A place name that matches a known location resolves to it; any other is added to this clan's
// list as a custom location, once, and stays invisible to other clans.
TEST_F(StockTest, UnknownLocationsBecomeTheClansOwn) {
  auto locations = [&] { return service.get("/api/v1/orgs/" + org + "/locations", owner).body; };
  // Taken before any write, this counts the locations a new clan starts with; the other clan at
  // the end must see the same number.
  auto count_before = locations()["locations"].size();

  json write = {
      {"catalogItemId", copper}, {"ownerType", "org"}, {"quantity", 0}, {"scu", 1}, {"quality", 1},
      {"locationName", "area18"}};
  ASSERT_EQ(service.post(path, owner, write).status, 200);
  // The entry shows the known location's spelling, not the one that was sent.
  EXPECT_EQ(stock()[0]["location_name"], "Area18");
  EXPECT_EQ(locations()["locations"].size(), count_before);

  write["locationName"] = "  Hangar 7 · Area18 ";
  ASSERT_EQ(service.post(path, owner, write).status, 200);
  // Differs from the stored name only in case, so it must find the custom location just made
  // instead of adding a second one.
  write["locationName"] = "HANGAR 7 · AREA18";
  EXPECT_EQ(service.post(path, owner, write).body["merged"], true);
  auto after = locations()["locations"];
  ASSERT_EQ(after.size(), count_before + 1);
  int custom = 0;
  for (const auto& location : after) {
    EXPECT_TRUE(location["id"].is_string());
    EXPECT_TRUE(location["custom"].is_boolean());
    if (location["custom"] == true) {
      ++custom;
      EXPECT_EQ(location["name"], "Hangar 7 · Area18");
    }
  }
  EXPECT_EQ(custom, 1);

  // Another clan does not see it.
  std::string other_owner = service.sign_in("other@example.org");
  std::string other = service.create_clan(other_owner, "Other");
  EXPECT_EQ(
      service.get("/api/v1/orgs/" + other + "/locations", other_owner).body["locations"].size(),
      count_before);
}

// Each case spoils one field of a write that is otherwise valid. The answer must be 400 and name
// that field, and after all cases the database must be unchanged.
TEST_F(StockTest, BadWritesNameTheFieldAndWriteNothing) {
  auto [pilot, pilot_id] = service.add_member(owner, org, "pilot@example.org");
  // The applicant uses the join code but is not accepted by anyone in this test, so the membership
  // exists without being an active one and cannot own stock.
  std::string applicant = service.sign_in("applicant@example.org");
  service.post("/api/v1/orgs/join", applicant, {{"code", service.join_code(owner, org)}});
  std::string pending_id = service.membership_id(applicant, org);
  std::string other_owner = service.sign_in("other@example.org");
  std::string other_org = service.create_clan(other_owner, "Other");
  // A real membership id, but of another clan: being found in the database is not enough.
  std::string outsider_id = service.membership_id(other_owner, other_org);
  // Exists in the catalog but is refused here, because stock entries take materials.
  std::string component = service.catalog_id("Bracer Cooler");

  const json valid = {{"catalogItemId", copper},
                      {"ownerType", "org"},
                      {"quantity", 0},
                      {"scu", 1},
                      {"quality", 500}};
  // The field is both what gets replaced in the body and the word the error message must contain.
  struct Case {
    std::string field;
    json value;  // null removes the field
  };
  const std::vector<Case> cases = {
      {"catalogItemId", nullptr},
      {"catalogItemId", "999999"},
      {"catalogItemId", component},
      {"catalogItemId", 7},
      {"catalogItemId", "1 OR 1=1"},
      {"ownerType", "clan"},
      {"ownerType", nullptr},
      {"ownerMembershipId", pending_id},
      {"ownerMembershipId", outsider_id},
      {"ownerMembershipId", "x"},
      {"quantity", -1},
      {"quantity", 1.5},
      {"quantity", "3"},
      {"scu", -0.5},
      {"scu", "2,5"},
      {"scu", 1e12},
      {"cscu", -1},
      {"quality", 1001},
      {"quality", -1},
      {"quality", 2.5},
      {"locationName", std::string(201, 'x')},
      {"locationName", 12},
  };
  // One snapshot serves all cases, taken after the set-up has done its writing. None of the cases
  // may write, so a single comparison at the end covers them.
  std::string before = service.snapshot();
  for (const auto& c : cases) {
    json body = valid;
    // The member id counts only for goods owned by a member, so the owner type changes with it and
    // the id is left as the one fault.
    if (c.field == "ownerMembershipId") body["ownerType"] = "user";
    if (c.value.is_null()) {
      body.erase(c.field);
    } else {
      body[c.field] = c.value;
    }
    SCOPED_TRACE(body.dump());
    auto reply = service.post(path, owner, body);
    EXPECT_EQ(reply.status, 400);
    ASSERT_TRUE(reply.body.is_object());
    EXPECT_NE(reply.body["error"].get<std::string>().find(c.field), std::string::npos) << reply.raw;
  }
  // The reverse of the cases above: the owner type asks for a member and none is given.
  json user_without_member = valid;
  user_without_member["ownerType"] = "user";
  EXPECT_EQ(service.post(path, owner, user_without_member).status, 400);
  EXPECT_EQ(service.snapshot(), before);
}

// The name holds a quote, SQL and an HTML tag. It must come back exactly as sent, neither run as
// SQL nor escaped or stripped; how to show it is left to whoever displays it.
TEST_F(StockTest, QuotesAndMarkupAreStoredAsText) {
  const std::string place = "Hangar'); DROP TABLE stock;-- <img src=x onerror=alert(1)>";
  json write = {
      {"catalogItemId", copper}, {"ownerType", "org"}, {"quantity", 0}, {"scu", 1}, {"quality", 0},
      {"locationName", place}};
  ASSERT_EQ(service.post(path, owner, write).status, 200);
  EXPECT_EQ(stock()[0]["location_name"], place);
}

// Writing is open to the clan's owner, the encargado level, the platform admin and the roles
// minero, chatarrero and tesoro. Other active members may only read, and outsiders may do neither.
TEST_F(StockTest, OnlyInventoryEditorsWrite) {
  struct Actor {
    std::string name;
    std::string token;
    bool allowed;
  };
  std::vector<Actor> actors = {
      {"owner", owner, true},
      {"encargado", service.add_member(owner, org, "boss@example.org", {}, "encargado").first,
       true},
      {"platform admin", service.sign_in(ServiceHarness::kAdminEmail), true},
      {"minero", service.add_member(owner, org, "miner@example.org", {"minero"}).first, true},
      {"chatarrero", service.add_member(owner, org, "salvage@example.org", {"chatarrero"}).first,
       true},
      {"tesoro", service.add_member(owner, org, "treasury@example.org", {"tesoro"}).first, true},
      {"crafter", service.add_member(owner, org, "crafter@example.org", {"crafter"}).first, false},
      {"usuario", service.add_member(owner, org, "user@example.org", {"usuario"}).first, false},
      {"plain", service.add_member(owner, org, "plain@example.org").first, false},
      {"outsider", service.sign_in("outsider@example.org"), false},
  };
  json write = {
      {"catalogItemId", copper}, {"ownerType", "org"}, {"quantity", 0}, {"scu", 1}, {"quality", 0}};
  // Gives the edits and deletes below a target that exists, so a refusal is about the actor and
  // not about a missing entry.
  ASSERT_EQ(service.post(path, owner, write).status, 200);
  std::string row = stock()[0]["id"];
  for (const auto& actor : actors) {
    SCOPED_TRACE(actor.name);
    // Taken anew for each actor, because the allowed ones do change the data.
    std::string before = service.snapshot();
    // Same key as the entry made above, so an allowed add merges into it (1 + 1 = 2 SCU) and the
    // edit then sets it back to 1. The entry keeps its id for the next actor.
    int add = service.post(path, actor.token, write).status;
    int edit = service.patch(path + "/" + row, actor.token, write).status;
    if (actor.allowed) {
      EXPECT_EQ(add, 200);
      EXPECT_EQ(edit, 204);
    } else {
      EXPECT_EQ(add, 403);
      EXPECT_EQ(edit, 403);
      // Deleting is tried only by those who are refused, since a successful delete would take the
      // entry away from the actors that follow.
      EXPECT_EQ(service.del(path + "/" + row, actor.token).status, 403);
      EXPECT_EQ(service.snapshot(), before);
    }
  }
  // Everyone active reads.
  for (const auto& actor : actors) {
    // The allowed flag is about writing and does not fit here: crafter, usuario and plain members
    // read although they may not write.
    EXPECT_EQ(service.get(path, actor.token).status, actor.name == "outsider" ? 403 : 200);
  }
}

// An edit replaces the whole entry and is not a partial update: fields left out of the body are
// cleared, and only the id stays.
TEST_F(StockTest, EditReplacesARowAndDeleteRemovesIt) {
  json write = {{"catalogItemId", copper},
                {"ownerType", "org"},
                {"quantity", 0},
                {"scu", 1},
                {"cscu", 100},
                {"quality", 10},
                {"locationName", "Lorville"}};
  ASSERT_EQ(service.post(path, owner, write).status, 200);
  std::string id = stock()[0]["id"];

  // Changes the material from SCU to units and leaves out scu, cscu and locationName, which must
  // all read null afterwards.
  json edit = {{"catalogItemId", hadanite}, {"ownerType", "org"}, {"quantity", 6}, {"quality", 20}};
  auto patched = service.patch(path + "/" + id, owner, edit);
  EXPECT_EQ(patched.status, 204);
  EXPECT_TRUE(patched.raw.empty());
  auto row = stock()[0];
  EXPECT_EQ(row["id"], id);
  EXPECT_EQ(row["item_name"], "Hadanite");
  EXPECT_EQ(row["quantity"], 6);
  EXPECT_TRUE(row["scu"].is_null());
  EXPECT_TRUE(row["cscu"].is_null());
  EXPECT_EQ(row["quality"], 20);
  EXPECT_TRUE(row["location_name"].is_null());

  // Another clan's row is not reachable through this clan, nor this one's through it.
  std::string other_owner = service.sign_in("other@example.org");
  std::string other = service.create_clan(other_owner, "Other");
  // The id exists and the caller owns the clan in the path, yet the entry belongs to another clan,
  // so the answer is the same 404 as for an unknown id.
  EXPECT_EQ(service.del("/api/v1/orgs/" + other + "/stock/" + id, other_owner).status, 404);
  EXPECT_EQ(service.patch(path + "/999", owner, edit).status, 404);

  EXPECT_EQ(service.del(path + "/" + id, owner).status, 204);
  EXPECT_TRUE(stock().empty());
  // Deleting again finds nothing and reports it with 404 instead of repeating the 204.
  EXPECT_EQ(service.del(path + "/" + id, owner).status, 404);
}

// A removed entry's id is never handed out again, so a stale edit or delete
// of it can only miss, never hit a newer entry.
TEST_F(StockTest, IdsOfRemovedEntriesAreNotReused) {
  auto [pilot, pilot_id] = service.add_member(owner, org, "pilot@example.org");
  // Adds 1 SCU of copper and returns the id of the entry that holds it.
  auto add = [&](const std::string& place, int quality,
                 const json& owned = {{"ownerType", "org"}}) {
    json write = {{"catalogItemId", copper},
                  {"quantity", 0},
                  {"scu", 1},
                  {"quality", quality},
                  {"locationName", place}};
    // Sets the owner fields, by default those of the clan, over the common ones.
    write.update(owned);
    EXPECT_EQ(service.post(path, owner, write).status, 200);
    // The add request answers with merged but no id, so the entry is looked up by place, quality
    // and owner type, which are unique among the entries of this test.
    for (const auto& row : stock()) {
      if (row["location_name"] == place && row["quality"] == quality &&
          row["owner_type"] == write["ownerType"]) {
        return row["id"].get<std::string>();
      }
    }
    return std::string();
  };
  add("Area18", 500);
  // The newest entry is the telling one to delete: a plain SQLite rowid is the largest in the
  // table plus one, so after deleting 2 of 1 and 2, the next would be 2 again.
  std::string deleted = add("Lorville", 500);
  ASSERT_EQ(service.del(path + "/" + deleted, owner).status, 204);
  std::string next = add("Orison", 500);
  EXPECT_NE(next, deleted);
  EXPECT_EQ(service.del(path + "/" + deleted, owner).status, 404);

  // Also when an accepted transfer empties the newest entry into an older one.
  add("Hangar", 700, {{"ownerType", "user"}, {"ownerMembershipId", pilot_id}});
  // Same place and quality as the pilot's entry just above but owned by the clan, so it is a
  // separate and newer entry holding 1 SCU.
  std::string emptied = add("Hangar", 700);
  // Moves exactly what the clan holds at quality 700. Once accepted, the clan's entry is empty and
  // disappears, and its SCU goes to the pilot's older entry.
  auto created = service.post("/api/v1/orgs/" + org + "/transfers", owner,
                              {{"catalogItemId", copper},
                               {"fromOwnerType", "org"},
                               {"toOwnerType", "user"},
                               {"toOwnerMembershipId", pilot_id},
                               {"scu", 1},
                               {"quality", 700}});
  ASSERT_EQ(created.status, 201);
  std::string transfer = created.body["id"];
  ASSERT_EQ(
      service.action("/api/v1/orgs/" + org + "/transfers/" + transfer + "/accept", owner).status,
      204);
  for (const auto& row : stock()) EXPECT_NE(row["id"], emptied);
  EXPECT_NE(add("New Babbage", 500), emptied);
}

// An edit that gives an entry the merge key of another folds the other into
// it: amounts added, the edited entry (and its id) kept, the other removed.
TEST_F(StockTest, AnEditOntoAnotherEntrysKeyMergesThem) {
  json write = {{"catalogItemId", copper},
                {"ownerType", "org"},
                {"quantity", 0},
                {"scu", 2},
                {"cscu", 200},
                {"quality", 500},
                {"locationName", "Area18"}};
  ASSERT_EQ(service.post(path, owner, write).status, 200);
  write["locationName"] = "Lorville";
  write["scu"] = 3.5;
  write["cscu"] = 350;
  ASSERT_EQ(service.post(path, owner, write).status, 200);
  std::string kept, folded;
  // There are two entries here, so the one not at Lorville is the one at Area18, which will be
  // folded away.
  for (const auto& row : stock()) {
    (row["location_name"] == "Lorville" ? kept : folded) = row["id"];
  }

  // Spelled differently from the stored name, so the place must be resolved before the keys are
  // compared. The body still carries the 3.5 SCU and 350 cSCU of the Lorville entry.
  write["locationName"] = " AREA18 ";
  ASSERT_EQ(service.patch(path + "/" + kept, owner, write).status, 204);
  auto rows = stock();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], kept);
  EXPECT_EQ(rows[0]["location_name"], "Area18");
  // The edit's 3.5 SCU plus the 2 of the folded entry; for cSCU, 350 + 200.
  EXPECT_DOUBLE_EQ(rows[0]["scu"].get<double>(), 5.5);
  EXPECT_DOUBLE_EQ(rows[0]["cscu"].get<double>(), 550);
  // The folded entry's id is gone and does not lead on to the entry that took its amount.
  EXPECT_EQ(service.patch(path + "/" + folded, owner, write).status, 404);

  // Later additions land in the one entry left.
  write["scu"] = 1;
  write["cscu"] = 100;
  EXPECT_EQ(service.post(path, owner, write).body["merged"], true);
  rows = stock();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[0]["scu"].get<double>(), 6.5);

  // An edit that stays on its own key changes only itself.
  write["quality"] = 600;
  ASSERT_EQ(service.patch(path + "/" + kept, owner, write).status, 204);
  rows = stock();
  ASSERT_EQ(rows.size(), 1u);
  // Nothing else has quality 600, so the 6.5 SCU are replaced by the 1 that was sent, not added to
  // it.
  EXPECT_DOUBLE_EQ(rows[0]["scu"].get<double>(), 1);
}

// Every entry says how much it holds, in the unit of its material; where the
// material is kept in cSCU the amount may come as cSCU alone.
TEST_F(StockTest, EntriesNeedAnAmountInTheirMaterialsUnit) {
  std::string salvage = service.material_id("Recycled Material Composite");
  struct Case {
    std::string name;
    json write;
    std::string refused_field;  // empty: accepted
  };
  // Copper accepts either unit, the salvage material needs SCU, and Hadanite needs a quantity. The
  // error names the field the material requires, even when another amount was sent.
  const std::vector<Case> cases = {
      {"ore without any amount", {{"catalogItemId", copper}, {"quantity", 0}}, "scu"},
      {"gem without a quantity", {{"catalogItemId", hadanite}, {"scu", 1}}, "quantity"},
      {"salvage in cSCU only", {{"catalogItemId", salvage}, {"quantity", 0}, {"cscu", 300}}, "scu"},
      {"ore in cSCU only", {{"catalogItemId", copper}, {"quantity", 0}, {"cscu", 250}}, ""},
      {"ore with zero SCU", {{"catalogItemId", copper}, {"quantity", 0}, {"scu", 0}}, "scu"},
      {"gem with units", {{"catalogItemId", hadanite}, {"quantity", 2}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json body = {{"ownerType", "org"}, {"quality", 0}, {"locationName", c.name}};
    body.update(c.write);
    // Inside the loop because accepted cases write between the refused ones.
    std::string before = service.snapshot();
    auto reply = service.post(path, owner, body);
    if (c.refused_field.empty()) {
      EXPECT_EQ(reply.status, 200) << reply.raw;
      continue;
    }
    EXPECT_EQ(reply.status, 400);
    ASSERT_TRUE(reply.body.is_object());
    // Tests the start of the message including the colon, as a plain search for scu would also be
    // satisfied by cscu.
    EXPECT_TRUE(reply.body["error"].get<std::string>().starts_with(c.refused_field + ":"))
        << reply.raw;
    EXPECT_EQ(service.snapshot(), before);
  }
  for (const auto& row : stock()) {
    if (row["location_name"] != "ore in cSCU only") continue;
    // 250 cSCU / 100 = 2.5 SCU, filled in by the service.
    EXPECT_DOUBLE_EQ(row["scu"].get<double>(), 2.5);
    EXPECT_EQ(row["cscu"], 250);
  }
}

// One amount per entry: cSCU is SCU x 100. The add and edit dialog fills one
// field from the other shown to two decimals, so a pair where one is the
// other's two-decimal rounding keeps the finer; any other pair is refused.
TEST_F(StockTest, ScuAndCscuAreOneAmount) {
  std::string salvage = service.material_id("Recycled Material Composite");
  struct Case {
    std::string name;
    json write;
    std::string refused_field;  // empty: accepted, holding scu and cscu
    json scu;
    json cscu;
  };
  // With 1.23456 SCU and 123.46 cSCU, the exact 123.456 rounds to 123.46, so the SCU is the finer
  // value and 123.456 is stored. With 1 SCU and 100.4 cSCU, the exact 1.004 rounds to 1.00, so the
  // cSCU wins. 123.45 and 1.01 are no such roundings and are refused.
  const std::vector<Case> cases = {
      {"both", {{"scu", 1}, {"cscu", 100}}, "", 1, 100},
      {"cSCU that is another amount", {{"scu", 1}, {"cscu", 500}}, "cscu", nullptr, nullptr},
      {"SCU that is another amount", {{"scu", 5}, {"cscu", 100}}, "cscu", nullptr, nullptr},
      {"SCU alone", {{"scu", 3}}, "", 3, 300},
      {"cSCU alone", {{"cscu", 250}}, "", 2.5, 250},
      {"cSCU filled from SCU", {{"scu", 1.23456}, {"cscu", 123.46}}, "", 1.23456, 123.456},
      {"SCU filled from cSCU", {{"scu", 1}, {"cscu", 100.4}}, "", 1.004, 100.4},
      {"SCU 0 filled from 0.4 cSCU", {{"scu", 0}, {"cscu", 0.4}}, "", 0.004, 0.4},
      {"SCU rounded the wrong way", {{"scu", 1.01}, {"cscu", 100.4}}, "cscu", nullptr, nullptr},
      {"cSCU rounded the wrong way",
       {{"scu", 1.23456}, {"cscu", 123.45}},
       "cscu",
       nullptr,
       nullptr},
      {"salvage in SCU", {{"catalogItemId", salvage}, {"scu", 2}}, "", 2, nullptr},
      {"salvage with cSCU",
       {{"catalogItemId", salvage}, {"scu", 2}, {"cscu", 200}},
       "cscu",
       nullptr,
       nullptr},
      {"gem with SCU",
       {{"catalogItemId", hadanite}, {"quantity", 2}, {"scu", 1}},
       "scu",
       nullptr,
       nullptr},
      {"ore with units", {{"quantity", 3}, {"scu", 1}}, "quantity", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json body = {{"catalogItemId", copper},
                 {"ownerType", "org"},
                 {"quantity", 0},
                 {"quality", 0},
                 {"locationName", c.name}};
    body.update(c.write);
    std::string before = service.snapshot();
    auto reply = service.post(path, owner, body);
    if (!c.refused_field.empty()) {
      EXPECT_EQ(reply.status, 400);
      ASSERT_TRUE(reply.body.is_object());
      EXPECT_TRUE(reply.body["error"].get<std::string>().starts_with(c.refused_field + ":"))
          << reply.raw;
      EXPECT_EQ(service.snapshot(), before);
      continue;
    }
    ASSERT_EQ(reply.status, 200) << reply.raw;
    for (const auto& row : stock()) {
      if (row["location_name"] != c.name) continue;
      // Compared exactly, not within a tolerance: the derived value has to be the same double as
      // the literal in the table.
      EXPECT_EQ(row["scu"], c.scu);
      EXPECT_EQ(row["cscu"], c.cscu);
    }
  }

  // An edit follows the same rule.
  std::string id;
  for (const auto& row : stock()) {
    if (row["location_name"] == "both") id = row["id"];
  }
  // 2 SCU would be 200 cSCU, so 500 contradicts it and the edit is refused as an add would be.
  json edit = {{"catalogItemId", copper},
               {"ownerType", "org"},
               {"quantity", 0},
               {"quality", 0},
               {"scu", 2},
               {"cscu", 500}};
  std::string before = service.snapshot();
  EXPECT_EQ(service.patch(path + "/" + id, owner, edit).status, 400);
  EXPECT_EQ(service.snapshot(), before);
}

// Amounts are kept to a millionth: one that rounds to nothing would make an
// entry that holds nothing.
TEST_F(StockTest, AmountsThatRoundToNothingAreRefused) {
  struct Case {
    json write;
    std::string field;
  };
  // 0.0000004 SCU rounds to 0 at six decimals, and 0.00004 cSCU is that same amount. 1e-320 and
  // -0.0 cover values that are almost zero or a signed zero. When both units are sent, the error
  // names scu.
  const std::vector<Case> cases = {
      {{{"scu", 0.0000004}}, "scu"},
      {{{"scu", 1e-320}}, "scu"},
      {{{"scu", -0.0}}, "scu"},
      {{{"scu", 0}}, "scu"},
      {{{"cscu", 0.00004}}, "cscu"},
      {{{"scu", 0.0000004}, {"cscu", 0.00004}}, "scu"},
      {{{"catalogItemId", hadanite}, {"quantity", 0}}, "quantity"},
      {{{"catalogItemId", hadanite}, {"quantity", -0.0}}, "quantity"},
  };
  std::string before = service.snapshot();
  for (const auto& c : cases) {
    json body = {{"catalogItemId", copper}, {"ownerType", "org"}, {"quantity", 0}, {"quality", 0}};
    body.update(c.write);
    SCOPED_TRACE(body.dump());
    auto reply = service.post(path, owner, body);
    EXPECT_EQ(reply.status, 400);
    ASSERT_TRUE(reply.body.is_object());
    EXPECT_TRUE(reply.body["error"].get<std::string>().starts_with(c.field + ":")) << reply.raw;
  }
  EXPECT_EQ(service.snapshot(), before);

  // Half a millionth rounds up to one.
  json fine = {{"catalogItemId", copper},
               {"ownerType", "org"},
               {"quantity", 0},
               {"quality", 0},
               {"scu", 0.0000005}};
  ASSERT_EQ(service.post(path, owner, fine).status, 200);
  // 0.0000005 SCU becomes 0.000001, and the cSCU is derived from the rounded value: 0.000001 x 100
  // = 0.0001.
  EXPECT_EQ(stock()[0]["scu"], 0.000001);
  EXPECT_EQ(stock()[0]["cscu"], 0.0001);
}

// No entry holds more than a thousand million SCU or units, also when
// additions or an edit merge entries.
TEST_F(StockTest, TheCapHoldsForMergedEntries) {
  json ore = {{"catalogItemId", copper},
              {"ownerType", "org"},
              {"quantity", 0},
              {"quality", 0},
              {"scu", 1e9},
              {"locationName", "Area18"}};
  // Exactly the cap is still accepted; the cases below go over it by merging into this entry.
  ASSERT_EQ(service.post(path, owner, ore).status, 200);
  json gem = {{"catalogItemId", hadanite}, {"ownerType", "org"}, {"quantity", 1e9}, {"quality", 0}};
  ASSERT_EQ(service.post(path, owner, gem).status, 200);
  json small_ore = ore;
  small_ore["scu"] = 0.000001;
  json one_gem = gem;
  one_gem["quantity"] = 1;
  struct Case {
    std::string name;
    json write;
    std::string field;
  };
  // Each write is valid by itself, so the answer is 409 for a conflict with the stored entry and
  // not 400. Near 1e9 neighbouring doubles are about 0.0000001 apart, so even one millionth more
  // is seen as over the cap.
  const std::vector<Case> cases = {{"the same again", ore, "scu"},
                                   {"a millionth more", small_ore, "scu"},
                                   {"one gem more", one_gem, "quantity"}};
  std::string before = service.snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = service.post(path, owner, c.write);
    EXPECT_EQ(reply.status, 409);
    ASSERT_TRUE(reply.body.is_object());
    EXPECT_TRUE(reply.body["error"].get<std::string>().starts_with(c.field + ":")) << reply.raw;
  }
  EXPECT_EQ(service.snapshot(), before);

  // An edit onto the full entry's key.
  small_ore["locationName"] = "Lorville";
  // At another place the same small amount is an entry of its own and fits.
  ASSERT_EQ(service.post(path, owner, small_ore).status, 200);
  std::string id;
  for (const auto& row : stock()) {
    if (row["location_name"] == "Lorville") id = row["id"];
  }
  before = service.snapshot();
  small_ore["locationName"] = "Area18";
  // The edit would fold the full entry into this one and exceed the cap by a millionth. It must
  // fail as a whole, leaving both entries as they were.
  EXPECT_EQ(service.patch(path + "/" + id, owner, small_ore).status, 409);
  EXPECT_EQ(service.snapshot(), before);
}

}  // namespace
}  // namespace tallyhold::testing
