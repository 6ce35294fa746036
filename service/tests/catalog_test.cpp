/*
 * Drives the service's HTTP interface and checks the catalogue, the searches and the clan
 * blueprints it serves. Every test builds its own ServiceHarness, signs in for a token and passes
 * it with its requests; the clan paths also need a clan created first, because its id is part of
 * the address. Rows that the expected results depend on are either there from the start or
 * inserted with service.sql before the search. Refused writes are bracketed by two snapshots, so a
 * status code alone is not taken as proof that nothing changed.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "service_harness.hpp"

namespace tallyhold::testing {
namespace {

TEST(Catalogue, MaterialsCoverOreGemsAndSalvage) {
  ServiceHarness service;
  auto reply = service.get("/api/v1/catalog/materials", service.sign_in("a@example.org"));
  ASSERT_EQ(reply.status, 200);
  // Indexed by name so that the groups below can be looked up whatever order the reply has.
  std::map<std::string, json> by_name;
  for (const auto& m : reply.body["materials"]) {
    EXPECT_TRUE(m["id"].is_string());
    by_name[m["name"].get<std::string>()] = m;
  }
  for (const std::string ore : {"Agricium", "Aluminum", "Beryl", "Bexalite", "Borase", "Copper",
                                "Corundum", "Diamond", "Gold", "Hephaestanite", "Iron", "Laranite",
                                "Quantainium", "Quartz", "Taranite", "Titanium", "Tungsten"}) {
    SCOPED_TRACE(ore);
    // Must stay an ASSERT ahead of the lookups: by_name[ore] on a missing key would insert a null
    // value and hide the real cause behind two confusing mismatches.
    ASSERT_TRUE(by_name.contains(ore));
    EXPECT_EQ(by_name[ore]["material_type"], "mineria_material");
    EXPECT_EQ(by_name[ore]["uses_cscu"], true);
  }
  for (const std::string gem : {"Hadanite", "Aphorite", "Dolivine", "Janalite"}) {
    SCOPED_TRACE(gem);
    ASSERT_TRUE(by_name.contains(gem));
    // Gems differ from ores in both fields: another material_type, and uses_cscu false.
    EXPECT_EQ(by_name[gem]["material_type"], "mineria_gema");
    EXPECT_EQ(by_name[gem]["uses_cscu"], false);
  }
  for (const std::string salvage : {"Recycled Material Composite", "Construction Materials"}) {
    SCOPED_TRACE(salvage);
    ASSERT_TRUE(by_name.contains(salvage));
    EXPECT_EQ(by_name[salvage]["material_type"], "salvage");
    EXPECT_EQ(by_name[salvage]["uses_cscu"], false);
  }
  EXPECT_FALSE(by_name.contains("Bracer Cooler"));  // a component, not a material
}

TEST(Catalogue, LocationsAreTheGamesStationsAndCities) {
  ServiceHarness service;
  std::string owner = service.sign_in("a@example.org");
  std::string org = service.create_clan(owner);
  std::set<std::string> names;
  // The reply is kept in a variable because body["locations"] is a reference into it, and the loop
  // needs it alive until the end.
  auto l_reply = service.get("/api/v1/orgs/" + org + "/locations", owner);
  for (const auto& l : l_reply.body["locations"]) {
    EXPECT_EQ(l["custom"], false);
    EXPECT_TRUE(l["context"].is_string());
    names.insert(l["name"].get<std::string>());
  }
  for (const std::string place :
       {"Area18", "Lorville", "New Babbage", "Orison", "Everus Harbor", "Baijini Point",
        "Port Tressler", "Seraphim Station", "GrimHEX"}) {
    // EXPECT rather than ASSERT, so one run reports all the missing places. This also catches an
    // empty list, for which the loop above would check nothing.
    EXPECT_TRUE(names.contains(place)) << place;
  }
  EXPECT_FALSE(names.contains("Port Olisar"));
}

TEST(Catalogue, SearchesMatchPartOfTheNameInAnyCase) {
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");

  // The query mixes cases, starts in the middle of the names and holds a space, which
  // uri_component has to encode for the query string.
  auto recipes = service.get("/api/v1/recipes?q=" + uri_component("SHIELD gen"), token);
  ASSERT_EQ(recipes.status, 200);
  // The size is asserted before the entries are indexed. Both names contain "Shield Gen", and 66
  // comes before 76, so the name order is checked as well.
  ASSERT_EQ(recipes.body["recipes"].size(), 2u);
  EXPECT_EQ(recipes.body["recipes"][0]["output_name"], "FR-66 Shield Generator");
  EXPECT_EQ(recipes.body["recipes"][1]["output_name"], "FR-76 Shield Generator");
  const auto& recipe = recipes.body["recipes"][0];
  EXPECT_TRUE(recipe["id"].is_string());
  EXPECT_TRUE(recipe["craft_time_seconds"].is_number());
  // Without this an empty list would pass, since the loop below would not run.
  ASSERT_FALSE(recipe["inputs"].empty());
  for (const auto& input : recipe["inputs"]) {
    // This key is in camel case, unlike craft_time_seconds or output_name in the same reply.
    EXPECT_TRUE(input["catalogItemId"].is_string());
    EXPECT_TRUE(input["name"].is_string());
    EXPECT_TRUE(input["quantity"].is_number());
  }

  auto items = service.get("/api/v1/catalog?q=" + uri_component("cooler"), token);
  ASSERT_EQ(items.status, 200);
  std::vector<std::string> names;
  for (const auto& item : items.body["items"]) {
    names.push_back(item["name"]);
    EXPECT_TRUE(item["id"].is_string());
    EXPECT_TRUE(item["category"].is_string());
    // Only the presence of the two keys is checked, so a null value passes but leaving the key out
    // does not.
    EXPECT_TRUE(item.contains("subcategory") && item.contains("material_type"));
  }
  // Comparing whole vectors fixes the number of hits and their order. The extra parentheses keep
  // the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(names, (std::vector<std::string>{"Bracer Cooler", "Polar Cooler"}));

  // LIKE wildcards and quotes are plain characters here.
  for (const std::string q : {"%", "_", "'", "\" OR 1=1 --"}) {
    SCOPED_TRACE(q);
    auto found_items = service.get("/api/v1/catalog?q=" + uri_component(q), token);
    EXPECT_EQ(found_items.status, 200);
    // As a wildcard, "%" would match all names and "_" any name with at least one character, so an
    // empty array shows that both were taken literally. Comparing with json::array() also refuses
    // null or a missing key.
    EXPECT_EQ(found_items.body["items"], json::array());
    auto found_recipes = service.get("/api/v1/recipes?q=" + uri_component(q), token);
    EXPECT_EQ(found_recipes.status, 200);
    EXPECT_EQ(found_recipes.body["recipes"], json::array());
  }
  // U+0000 (which PostgreSQL cannot even be asked about) is no store error.
  const std::string with_nul = uri_component(std::string("Cop\0per", 7));
  // The length 7 (3 + 1 + 3) is given explicitly because a string built from the bare literal
  // would end at the zero byte and search for "Cop". Only the status matters here, not what is
  // found.
  EXPECT_EQ(service.get("/api/v1/catalog?q=" + with_nul, token).status, 200);
  EXPECT_EQ(service.get("/api/v1/recipes?q=" + with_nul, token).status, 200);
}

// Case is folded for every script, not only for ASCII letters, the same way
// on both sides: the text searched for and the names.
TEST(Catalogue, SearchesFoldCaseBeyondAscii) {
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");
  // The names hold the same word with a capital and a small accented letter, so a fold applied to
  // just one side would miss one of them.
  service.sql(
      "INSERT INTO catalog_items (name, category) VALUES ('Ágata', 'commodity'), "
      "('Cristal de ágata', 'commodity'), ('Straßenlaterne', 'component'), "
      "('Ωmega Relay', 'component')");
  service.sql(
      "INSERT INTO recipes (output_name) VALUES ('Coraza ñandú'), ('ÑANDÚ Helm'), "
      "('Escudo Ártico')");
  // Returns the names in the order of the reply, so the comparisons below check the sorting too.
  // The status is not looked at.
  auto items = [&](const std::string& q) {
    std::vector<std::string> names;
    auto reply = service.get("/api/v1/catalog?q=" + uri_component(q), token);
    for (const auto& item : reply.body["items"]) names.push_back(item["name"]);
    return names;
  };
  auto recipes = [&](const std::string& q) {
    std::vector<std::string> names;
    auto reply = service.get("/api/v1/recipes?q=" + uri_component(q), token);
    for (const auto& recipe : reply.body["recipes"]) names.push_back(recipe["output_name"]);
    return names;
  };
  using Names = std::vector<std::string>;
  // "Cristal" comes first: the accented capital sorts after the plain letter C, not beside A.
  EXPECT_EQ(items("ÁGATA"), (Names{"Cristal de ágata", "Ágata"}));
  EXPECT_EQ(items("ágata"), (Names{"Cristal de ágata", "Ágata"}));
  // A plain A followed by U+0301, written as its two UTF-8 bytes. Matching it takes Unicode
  // normalisation as well as case folding. The escape ends after 81 because G is not a hexadecimal
  // digit.
  EXPECT_EQ(items("A\xCC\x81GATA"), (Names{"Cristal de ágata", "Ágata"}));  // decomposed Á
  // Full case folding turns ß into "ss", so the seven letters match the six of "Straße". Changing
  // letters one by one to lower case would not find it.
  EXPECT_EQ(items("STRASSE"), Names{"Straßenlaterne"});
  EXPECT_EQ(items("ωMEGA"), Names{"Ωmega Relay"});
  // Lower-case text finds the upper-case name as well, the reverse direction of the first search.
  EXPECT_EQ(recipes("ñandú"), (Names{"Coraza ñandú", "ÑANDÚ Helm"}));
  EXPECT_EQ(recipes("ÁRTICO"), Names{"Escudo Ártico"});
}

TEST(Catalogue, SearchesStopAtFiftyResultsInNameOrder) {
  ServiceHarness service;
  std::string token = service.sign_in("a@example.org");
  std::string values;
  for (int i = 0; i < 70; ++i) {
    // Numbers start at 100 so that all have three digits (100 to 169) and text order equals
    // numeric order. With 0 to 69, "Part 10" would sort before "Part 2".
    values += (i ? "," : "") + std::string("('Zeta Part ") + std::to_string(100 + i) + "', NULL)";
  }
  service.sql("INSERT INTO recipes (output_name, craft_time_seconds) VALUES " + values);
  auto reply = service.get("/api/v1/recipes?q=zeta", token);
  // 70 rows match and 50 come back. Being the first 50 by name, they run from 100 to 100 + 49 =
  // 149, which the next two checks confirm.
  ASSERT_EQ(reply.body["recipes"].size(), 50u);
  EXPECT_EQ(reply.body["recipes"][0]["output_name"], "Zeta Part 100");
  EXPECT_EQ(reply.body["recipes"][49]["output_name"], "Zeta Part 149");
  // A NULL time stays null rather than turning into 0, and a recipe without input rows still
  // carries an array.
  EXPECT_TRUE(reply.body["recipes"][0]["craft_time_seconds"].is_null());
  EXPECT_EQ(reply.body["recipes"][0]["inputs"], json::array());
}

TEST(Blueprints, ListAndRecipeCarryTypeSizeGradeAndMaterials) {
  ServiceHarness service;
  std::string owner = service.sign_in("a@example.org");
  // Creating the clan is enough to have blueprints; the test adds none itself.
  std::string org = service.create_clan(owner);
  auto list = service.get("/api/v1/orgs/" + org + "/blueprints", owner).body["blueprints"];
  ASSERT_GE(list.size(), 30u);
  std::set<std::string> types;
  std::string helmet_id;
  for (const auto& b : list) {
    EXPECT_TRUE(b["id"].is_string());
    EXPECT_TRUE(b["name"].is_string());
    EXPECT_EQ(b["owners"], json::array());
    // The type may be null, and get<std::string>() throws on null, hence the check first.
    if (b["type"].is_string()) types.insert(b["type"].get<std::string>());
    // The recipe path needs an id, so it is picked up here by the blueprint's name instead of
    // being written into the test.
    if (b["name"] == "ORC-mkX Helmet") helmet_id = b["id"];
  }
  EXPECT_TRUE(types.contains("Char_Armor_Helmet"));
  EXPECT_TRUE(types.contains("WeaponPistol"));
  // Stops here if the helmet was not found, because the path below would otherwise be built with
  // an empty id.
  ASSERT_FALSE(helmet_id.empty());

  auto recipe = service.get("/api/v1/orgs/" + org + "/blueprints/" + helmet_id + "/recipe", owner);
  ASSERT_EQ(recipe.status, 200);
  EXPECT_EQ(recipe.body["name"], "ORC-mkX Helmet");
  EXPECT_EQ(recipe.body["type"], "Char_Armor_Helmet");
  EXPECT_TRUE(recipe.body["size"].is_number());
  EXPECT_TRUE(recipe.body["grade"].is_string());
  EXPECT_TRUE(recipe.body["craft_time_seconds"].is_number());
  ASSERT_FALSE(recipe.body["materials"].empty());
  std::set<std::string> kinds;
  for (const auto& m : recipe.body["materials"]) {
    EXPECT_TRUE(m["resource"].is_string());
    EXPECT_TRUE(m["quantity"].is_number());
    EXPECT_TRUE(m.contains("part") && m.contains("min_quality"));
    kinds.insert(m["kind"].get<std::string>());
  }
  EXPECT_TRUE(kinds.contains("item"));
  EXPECT_EQ(service.get("/api/v1/orgs/" + org + "/blueprints/99999/recipe", owner).status, 404);
}

TEST(Blueprints, MembersChangeTheirOwnOwnershipManagersAnyone) {
  ServiceHarness service;
  std::string owner = service.sign_in("owner@example.org");
  std::string org = service.create_clan(owner);
  // add_member gives the token to act with and the membership id to name in a body. The pilot
  // holds a role and the other member none, so the refusals below show that the crafter role gives
  // no power over others.
  auto [pilot, pilot_id] = service.add_member(owner, org, "pilot@example.org", {"crafter"});
  auto [other, other_id] = service.add_member(owner, org, "other@example.org");
  std::string admin = service.sign_in(ServiceHarness::kAdminEmail);
  const std::string base = "/api/v1/orgs/" + org + "/blueprints";
  std::string id = service.get(base, owner).body["blueprints"][0]["id"];
  // Reads the owners afresh at each call, through the clan owner. If the blueprint is gone it
  // returns null, which equals none of the arrays expected below.
  auto owners = [&] {
    auto b_reply = service.get(base, owner);
    for (const auto& b : b_reply.body["blueprints"]) {
      if (b["id"] == id) return b["owners"];
    }
    return json();
  };

  EXPECT_EQ(
      service.put(base + "/" + id, pilot, {{"owned", true}, {"membershipId", pilot_id}}).status,
      204);
  EXPECT_EQ(owners(), json::array({pilot_id}));
  std::string before = service.snapshot();
  // Members are refused in both directions: ticking a blueprint for someone else, and clearing
  // someone else's tick.
  EXPECT_EQ(
      service.put(base + "/" + id, pilot, {{"owned", true}, {"membershipId", other_id}}).status,
      403);
  EXPECT_EQ(
      service.put(base + "/" + id, other, {{"owned", false}, {"membershipId", pilot_id}}).status,
      403);
  EXPECT_EQ(service.snapshot(), before);
  EXPECT_EQ(
      service.put(base + "/" + id, owner, {{"owned", true}, {"membershipId", other_id}}).status,
      204);
  // The platform administrator has not joined this clan and may still change its members'
  // blueprints. Two were ticked, the pilot's is cleared, so the other member's remains.
  EXPECT_EQ(
      service.put(base + "/" + id, admin, {{"owned", false}, {"membershipId", pilot_id}}).status,
      204);
  EXPECT_EQ(owners(), json::array({other_id}));

  before = service.snapshot();
  EXPECT_EQ(service.put(base + "/" + id, owner, {{"membershipId", other_id}}).status, 400);
  // "yes" is not converted to a boolean; a missing or mistyped field is refused alike.
  EXPECT_EQ(
      service.put(base + "/" + id, owner, {{"owned", "yes"}, {"membershipId", other_id}}).status,
      400);
  // An unknown membership in the body gives 400, while an unknown blueprint in the path gives 404
  // below.
  EXPECT_EQ(
      service.put(base + "/" + id, owner, {{"owned", true}, {"membershipId", "424242"}}).status,
      400);
  EXPECT_EQ(
      service.put(base + "/99999", owner, {{"owned", true}, {"membershipId", other_id}}).status,
      404);
  EXPECT_EQ(service.snapshot(), before);

  // A removed member's blueprints leave the matrix with them, and their
  // column can no longer be ticked by a page still showing it.
  ASSERT_EQ(
      service.action("/api/v1/orgs/" + org + "/members/" + other_id + "/reject", owner).status,
      204);
  EXPECT_EQ(owners(), json::array());
  before = service.snapshot();
  EXPECT_EQ(
      service.put(base + "/" + id, owner, {{"owned", true}, {"membershipId", other_id}}).status,
      400);
  EXPECT_EQ(service.snapshot(), before);
}

TEST(Blueprints, ANewClanGetsASpreadOfTypesAndRecipeShapes) {
  ServiceHarness service;
  std::string owner = service.sign_in("a@example.org");
  std::string org = service.create_clan(owner);
  const std::string base = "/api/v1/orgs/" + org + "/blueprints";
  std::map<std::string, json> by_name;
  bool empty_type = false, no_type = false, armour = false, weapon = false, lower_case = false;
  auto list = service.get(base, owner);
  for (const auto& b : list.body["blueprints"]) {
    by_name[b["name"].get<std::string>()] = b;
    // A null type and an empty one are separate cases. The continue keeps null away from the
    // string conversion below, which would throw.
    if (b["type"].is_null()) {
      no_type = true;
      continue;
    }
    std::string type = b["type"];
    empty_type |= type.empty();
    armour |= type.starts_with("Char_Armor_");
    // "Weapon" has 6 characters, so type[6] is the first one after it, the P in "WeaponPistol".
    // The size check must come first to keep the index in range, and the cast is needed because
    // std::isupper is undefined for negative char values.
    weapon |= type.size() > 6 && type.starts_with("Weapon") &&
              std::isupper(static_cast<unsigned char>(type[6]));
    lower_case |= !type.empty() && std::islower(static_cast<unsigned char>(type[0]));
  }
  EXPECT_TRUE(empty_type && no_type && armour && weapon && lower_case);

  auto recipe = [&](const std::string& name) {
    auto found = by_name.find(name);
    if (found == by_name.end()) {
      // ADD_FAILURE is used because a fatal assertion returns without a value, which does not
      // compile in a lambda that returns json. The caller goes on with null.
      ADD_FAILURE() << "no blueprint " << name;
      return json();
    }
    return service.get(base + "/" + found->second["id"].get<std::string>() + "/recipe", owner).body;
  };
  auto bare = recipe("Field Repair Kit");
  EXPECT_EQ(bare["materials"], json::array());
  EXPECT_TRUE(bare["craft_time_seconds"].is_null());
  EXPECT_EQ(bare["type"], "");
  // Materials and craft time are independent: this one has materials but no time, the next a time
  // but no materials.
  auto untimed = recipe("Novikov Helmet");
  EXPECT_FALSE(untimed["materials"].empty());
  EXPECT_TRUE(untimed["craft_time_seconds"].is_null());
  auto timed_bare = recipe("Rescue Beacon");
  EXPECT_EQ(timed_bare["materials"], json::array());
  EXPECT_EQ(timed_bare["craft_time_seconds"], 60);
  // Size 0 is a real value and must not be reported as null.
  EXPECT_EQ(recipe("Salvage Crate Marker")["size"], 0);
}

}  // namespace
}  // namespace tallyhold::testing
