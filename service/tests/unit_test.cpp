/*
 * Checks token, invite code, version, JSON writing and seed parsing functions directly, then runs
 * the store against a real database in a temporary folder. The first group needs no shared setup
 * and compares results with fixed values or patterns. The store tests each build their own folder,
 * database and store, work through callbacks given a repository, and then tear these down in
 * reverse order. The seed tests start from the embedded seed JSON, so a change to that data can
 * change their outcome.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <random>
#include <regex>
#include <set>

#include "auth/tokens.hpp"
#include "domain/invite_code.hpp"
#include "domain/releases.hpp"
#include "records/json_writer.hpp"
#include "seed/seed_data.hpp"
#include "seed/seed_loader.hpp"
#include "store/store.hpp"
#include "test_database.hpp"

namespace tallyhold {
namespace {

TEST(Tokens, AreThirtyTwoRandomBytesInBase64Url) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string token = tokens::new_token();
    // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters, with no "="
    // padding. regex_match must match the whole string, so a longer token fails too.
    EXPECT_TRUE(std::regex_match(token, std::regex("[A-Za-z0-9_-]{43}"))) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 50u);
  // The bits of fb ff fe split into 62, 63, 63, 62, which hits both characters where the URL
  // alphabet differs from plain base64: "-" for "+" and "_" for "/".
  EXPECT_EQ(tokens::base64url({0xfb, 0xff, 0xfe}), "-__-");
  // Two bytes leave a short last group; plain base64 would give "Zm8=", and here the padding is
  // dropped.
  EXPECT_EQ(tokens::base64url({0x66, 0x6f}), "Zm8");
  // The published SHA-256 test vector for "abc", in lower-case hex.
  EXPECT_EQ(tokens::hash("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(InviteCodes, UseOnlyCharactersThatCannotBeMistaken) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string code = new_invite_code();
    ASSERT_EQ(code.size(), 8u);
    EXPECT_EQ(code.find_first_of("0O1IL"), std::string::npos) << code;
    EXPECT_TRUE(std::regex_match(code, std::regex("[A-Z2-9]{8}"))) << code;
    seen.insert(code);
  }
  // Codes are random, so up to four repeats in 200 are tolerated rather than demanding that all
  // differ.
  EXPECT_GT(seen.size(), 195u);
  EXPECT_EQ(normalise_invite_code("  ab3kx9pq \n"), "AB3KX9PQ");
}

TEST(Versions, OrderBySemanticPrecedence) {
  // Only neighbours are compared, so a new entry must go in its sorted place. The pairs cover
  // separate rules: a longer pre-release ranks above its own prefix, numbers rank below words,
  // beta.2 comes before beta.11 because numbers are not compared as text, and a pre-release comes
  // before its release.
  const std::vector<std::string> ascending = {
      "0.6.0-alpha", "0.6.0-alpha.1", "0.6.0-alpha.beta", "0.6.0-beta.2", "0.6.0-beta.11",
      "0.6.0-rc.1",  "0.6.0",         "v0.6.1",           "0.10.0",       "1.0.0+build.7"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    auto lower = parse_version(ascending[i]);
    auto higher = parse_version(ascending[i + 1]);
    // Stops the test before the next line dereferences a version that failed to parse.
    ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
  }
  EXPECT_EQ(*parse_version("v1.2.3"), *parse_version("1.2.3+meta"));
  // Covers too few and too many parts, leading zeros in the core and in a numeric pre-release
  // field, and a dash with nothing after it.
  for (const std::string bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "latest"}) {
    EXPECT_FALSE(parse_version(bad)) << bad;
  }
}

TEST(JsonWriter, WritesWhatAJsonParserReadsBack) {
  const std::string awkward =
      std::string("quote\" back\\ tab\t nl\n bell\x07 ") + "caf\xc3\xa9 </script>";
  JsonWriter w;
  w.begin_object();
  w.key("text").value(awkward);
  w.key("list").begin_array().value(1.5).value(3.0).value(-2).value(0.1).null().end_array();
  w.key("empty").begin_array().end_array();
  w.key("nested")
      .begin_object()
      .key("flag")
      .value(false)
      .key("none")
      .value(std::optional<int>())
      .end_object();
  // 2 to the 40th is 1099511627776, which a 32-bit integer would cut off.
  w.key("big").value(std::int64_t{1} << 40);
  // A key made at run time is escaped like any text.
  w.key(std::string("we\"ird\\")).value(1);
  w.end_object();
  std::string text = w.take();
  auto parsed = nlohmann::json::parse(text);
  EXPECT_EQ(parsed["text"], awkward);
  EXPECT_EQ(parsed["list"], nlohmann::json::parse("[1.5, 3, -2, 0.1, null]"));
  // The comparison above treats 3 and 3.0 as equal, so this separately checks that the double 3.0
  // is written without a fraction.
  EXPECT_TRUE(parsed["list"][1].is_number_integer());
  EXPECT_EQ(parsed["empty"], nlohmann::json::array());
  EXPECT_EQ(parsed["nested"], nlohmann::json::parse(R"({"flag": false, "none": null})"));
  EXPECT_EQ(parsed["big"], 1099511627776);
  EXPECT_EQ(parsed["we\"ird\\"], 1);
}

TEST(Seed, ShippedFileHasTheGamesData) {
  SeedData seed = parse_seed(seed::seed_json());
  EXPECT_FALSE(seed.version.empty());
  // Lower bounds let the seed grow without touching this test; the salvage count further down is
  // exact and must be updated with the data.
  EXPECT_GE(seed.recipes.size(), 30u);
  EXPECT_GE(seed.blueprints.size(), 30u);
  for (const auto& recipe : seed.recipes) {
    EXPECT_FALSE(recipe.inputs.empty()) << recipe.output;
    EXPECT_TRUE(recipe.craft_time_seconds) << recipe.output;
  }
  int gems = 0, salvage = 0, components = 0, commodities = 0;
  for (const auto& item : seed.catalog) {
    if (item.is_gem()) {
      ++gems;
      EXPECT_EQ(item.uses_cscu, false) << item.name;
    }
    if (item.material_type == "salvage") {
      ++salvage;
      EXPECT_EQ(item.uses_cscu, false) << item.name;
    }
    components += item.category == "component";
    commodities += item.category == "commodity";
  }
  EXPECT_GE(gems, 4);
  EXPECT_EQ(salvage, 2);
  EXPECT_GT(components, 0);
  EXPECT_GT(commodities, 0);
  for (const auto& location : seed.locations) EXPECT_NE(location.name, "Port Olisar");
}

TEST(Seed, FaultsAreNamed) {
  struct Case {
    std::string text;
    std::string mentions;
  };
  // Each text is paired with a fragment its error message must contain. "Iron" and "IRON" count as
  // the same name, so the duplicate check must ignore case.
  const std::vector<Case> cases = {
      {"[]", "not a JSON object"},
      {R"({"catalog":[],"locations":[],"recipes":[],"blueprints":[]})", "version"},
      {R"({"version":"1","catalog":[{"name":"Iron","category":"material"},
          {"name":"IRON","category":"material"}],"locations":[],"recipes":[],"blueprints":[]})",
       "named twice"},
      {R"({"version":"1","catalog":[],"locations":[],"blueprints":[],
          "recipes":[{"output":"Thing","inputs":[{"item":"Unobtainium","quantity":1}]}]})",
       "Unobtainium"},
      {R"({"version":"1","catalog":[],"locations":[],"recipes":[],
          "blueprints":[{"name":"Helmet","size":"big","materials":[]}]})",
       "size"},
  };
  for (const auto& c : cases) {
    try {
      parse_seed(c.text);
      // Reached only if parsing did not throw. It records a failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos) << error.what();
    }
  }
}

// A newer seed updates items in place: ids, and the stock that points at
// them, survive; a database at the same seed version is left alone.
TEST(Seed, ReapplyingKeepsIdsAndStock) {
  auto folder = std::filesystem::temp_directory_path() /
                ("tallyhold-seed-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  auto database = std::make_unique<testing::TestDatabase>(folder);
  auto store = open_store(database->location());
  ensure_seed(*store);

  // Zero stands for "not found" and is checked after the transaction.
  Id copper_id = 0;
  std::size_t count = 0;
  store->transaction([&](Repository& repo) {
    for (const auto& m : repo.materials()) {
      if (m.name == "Copper") copper_id = m.id;
    }
    count = repo.materials().size();
    Id user = repo.create_user("a@example.org", std::nullopt);
    Id org = repo.create_org(Org{0, "Clan", "clan", "ABCDEFGH", user});
    StockRow row;
    row.org_id = org;
    row.catalog_item_id = copper_id;
    row.owner = Owner{"org", std::nullopt};
    row.scu = 2;
    repo.insert_stock(row);
  });
  ASSERT_NE(copper_id, 0);

  SeedData newer = parse_seed(seed::seed_json());
  // The changed version makes the stored seed differ from the shipped one, so the later
  // ensure_seed has something to apply.
  newer.version += "-next";
  for (auto& item : newer.catalog) {
    if (item.name == "Copper") item.subcategory = "Metal";
  }
  // This item is absent from the shipped seed, so it shows whether going back to that seed removes
  // items.
  newer.catalog.push_back(
      CatalogItem{0, "Newite", "material", std::nullopt, "mineria_material", true});
  store->transaction([&](Repository& repo) { repo.apply_seed(newer); });
  ensure_seed(*store);  // back to the shipped version: applied again, nothing lost

  store->transaction([&](Repository& repo) {
    auto copper = repo.find_catalog_item(copper_id);
    ASSERT_TRUE(copper);
    EXPECT_EQ(copper->name, "Copper");
    EXPECT_EQ(repo.materials().size(), count + 1);  // items are never deleted
    auto stock = repo.stock_of_org(1);
    ASSERT_EQ(stock.size(), 1u);
    // The row was inserted with only the item's id, so the name shows that the link to the catalog
    // still resolves.
    EXPECT_EQ(stock[0].item_name, "Copper");
    EXPECT_EQ(repo.seed_version(), parse_seed(seed::seed_json()).version);
  });
  // The store goes before the database it is connected to, and both go before their folder is
  // deleted.
  store.reset();
  database.reset();
  std::filesystem::remove_all(folder);
}

TEST(Store, ReadsUseSnapshotsBesideTheWriterAndCannotWrite) {
  auto folder = std::filesystem::temp_directory_path() /
                ("tallyhold-store-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  auto database = std::make_unique<testing::TestDatabase>(folder);
  auto store = open_store(database->location());
  store->transaction([](Repository& repo) { repo.create_user("first@example.org", std::nullopt); });

  store->transaction([&](Repository& repo) {
    repo.create_user("second@example.org", std::nullopt);
    // While this write is open, a read on another thread neither waits nor sees it.
    auto seen = std::async(std::launch::async, [&] {
      bool first = false, second = false;
      store->read([&](Repository& reader) {
        first = reader.find_user_by_email("first@example.org").has_value();
        second = reader.find_user_by_email("second@example.org").has_value();
      });
      return std::pair(first, second);
    });
    ASSERT_EQ(seen.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The first user was committed by an earlier transaction; the second belongs to the one still
    // open around this check.
    EXPECT_EQ(seen.get(), std::pair(true, false));
  });
  store->read(
      [](Repository& reader) { EXPECT_TRUE(reader.find_user_by_email("second@example.org")); });

  // A write through read() must throw, and the read after it confirms that no row was left behind.
  EXPECT_ANY_THROW(store->read(
      [](Repository& reader) { reader.create_user("third@example.org", std::nullopt); }));
  store->read(
      [](Repository& reader) { EXPECT_FALSE(reader.find_user_by_email("third@example.org")); });
  store.reset();
  database.reset();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tallyhold
