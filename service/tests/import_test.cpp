#include <gtest/gtest.h>

#include "records/csv.hpp"
#include "service_harness.hpp"

// Spreadsheets of stock entries: checked line by line, written all or none,
// and read back from what the export writes.
namespace tallyhold::testing {
namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with its own service
// and clan, and no rows carry over.
class ImportTest : public ::testing::Test {
 protected:
  // The order matters: the clan needs the owner's token, and the base path and the member need the
  // clan's id.
  void SetUp() override {
    owner = service.sign_in("owner@example.org", "Owner");
    org = service.create_clan(owner);
    base = "/api/v1/orgs/" + org;
    // The role given here is what lets this member import in the first test; a member added
    // without it gets 403 in the last one.
    std::tie(miner, miner_id) = service.add_member(owner, org, "miner@example.org", {"minero"});
    copper = service.material_id("Copper");
    hadanite = service.material_id("Hadanite");
  }

  // An empty token means the owner and an empty clan means the fixture's own, so a test names just
  // what differs. The dry run differs from the real import in its query string alone, which keeps
  // the two comparable.
  Reply import(const std::string& csv, bool dry_run, const std::string& token = {},
               const std::string& clan = {}) {
    std::string path = "/api/v1/orgs/" + (clan.empty() ? org : clan) + "/stock/import";
    if (dry_run) path += "?dry_run=1";
    return service.request("POST", path, token.empty() ? owner : token, csv, "text/csv");
  }

  // Reads as the owner whichever member did the import, so the view of the stock doesn't depend on
  // who wrote it.
  json stock(const std::string& clan = {}) {
    return service.get("/api/v1/orgs/" + (clan.empty() ? org : clan) + "/stock", owner)
        .body["stock"];
  }

  // The status is checked with EXPECT because ASSERT returns without a value and can't be used in
  // a function that returns a string.
  std::string export_csv(const std::string& clan) {
    auto reply = service.get("/api/v1/orgs/" + clan + "/stock.csv", owner);
    EXPECT_EQ(reply.status, 200);
    return reply.raw;
  }

  ServiceHarness service;
  std::string owner, org, base, miner, miner_id, copper, hadanite;
};

TEST_F(ImportTest, ADryRunShowsWhatEachLineWouldDoThenTheImportWritesAndRecordsIt) {
  ASSERT_EQ(service
                .post(base + "/stock", owner,
                      {{"catalogItemId", copper},
                       {"ownerType", "org"},
                       {"scu", 1},
                       {"quality", 500},
                       {"locationName", "Area18"}})
                .status,
            200);
  std::string kept = stock()[0]["id"];
  // Email, item and place vary in letter case between lines and against the stored entry, so the
  // merges expected below also show that case is ignored. The copper line gives 0 units, which
  // counts as leaving them out.
  const std::string file =
      "item,owner_type,owner_email,quality,scu,units,location\n"
      "Hadanite,user,MINER@example.org,0,,4,New Place\n"
      "copper,org,,500,2.5,0,AREA18\n"
      "Hadanite,user,miner@example.org,0,,1,new place\n";

  // Taken after the copper entry is added, so a difference later can come from the dry run alone.
  const std::string before = service.snapshot();
  auto dry = import(file, true);
  ASSERT_EQ(dry.status, 200) << dry.raw;
  EXPECT_EQ(service.snapshot(), before);
  EXPECT_EQ(dry.body["dry_run"], true);
  EXPECT_EQ(dry.body["applied"], false);
  EXPECT_EQ(dry.body["errors"], json::array());
  const json expected_lines = {
      {{"line", 2},
       {"action", "add"},
       {"stock_id", nullptr},
       {"catalog_item_id", hadanite},
       {"item_name", "Hadanite"},
       {"owner_type", "user"},
       {"owner_membership_id", miner_id},
       {"owner_name", "(the member's name)"},
       {"quality", 0},
       {"quantity", 4},
       {"scu", nullptr},
       {"cscu", nullptr},
       {"location_name", "New Place"}},
      {{"line", 3},
       {"action", "merge"},
       {"stock_id", kept},
       {"catalog_item_id", copper},
       {"item_name", "Copper"},
       {"owner_type", "org"},
       {"owner_membership_id", nullptr},
       {"owner_name", nullptr},
       {"quality", 500},
       {"quantity", 0},
       {"scu", 2.5},
       {"cscu", 250},
       {"location_name", "Area18"}},
      // Into the row line 2 adds.
      {{"line", 4},
       {"action", "merge"},
       {"stock_id", nullptr},
       {"catalog_item_id", hadanite},
       {"item_name", "Hadanite"},
       {"owner_type", "user"},
       {"owner_membership_id", miner_id},
       {"owner_name", "(the member's name)"},
       {"quality", 0},
       {"quantity", 1},
       {"scu", nullptr},
       {"cscu", nullptr},
       {"location_name", "New Place"}},
  };
  // The member's name as the stock list shows it.
  auto names_shown = [](json lines) {
    // The lines are taken by value, so the reply keeps the real name for the comparison further
    // down. Entries of the clan are left alone, so their null owner name is still checked.
    for (auto& line : lines) {
      if (line["owner_type"] == "user") line["owner_name"] = "(the member's name)";
    }
    return lines;
  };
  EXPECT_EQ(names_shown(dry.body["lines"]), expected_lines);

  // Imported by the member, not the owner who made the first entry, so the history can tell the
  // two actors apart.
  auto done = import(file, false, miner);
  ASSERT_EQ(done.status, 200) << done.raw;
  EXPECT_EQ(done.body["dry_run"], false);
  EXPECT_EQ(done.body["applied"], true);
  // The same list must hold for the real import, so added lines report a null stock id even once
  // they are written.
  EXPECT_EQ(names_shown(done.body["lines"]), expected_lines);
  auto rows = stock();
  ASSERT_EQ(rows.size(), 2u) << rows.dump(1);
  EXPECT_EQ(rows[0]["item_name"], "Copper");
  EXPECT_EQ(rows[0]["scu"], 3.5);
  EXPECT_EQ(rows[1]["item_name"], "Hadanite");
  EXPECT_EQ(rows[1]["quantity"], 5);
  EXPECT_EQ(rows[1]["location_name"], "New Place");
  // Makes up for the masked name above: the reply must give the very name that the stock list
  // gives.
  EXPECT_EQ(done.body["lines"][0]["owner_name"], rows[1]["owner_name"]);

  auto history = service.get(base + "/stock/history", owner).body["history"];
  // One record from the entry added by hand and one for each of the three file lines, newest
  // first.
  ASSERT_EQ(history.size(), 4u);
  std::vector<std::string> kinds;
  for (const auto& record : history) {
    kinds.push_back(record["kind"]);
    // Comparing addresses picks out the last element, which works because the loop takes
    // references. That oldest record came from the direct addition, so its source is checked
    // separately.
    if (&record != &history.back()) {
      EXPECT_EQ(record["source"], "import");
      EXPECT_EQ(record["actor_membership_id"], miner_id);
    }
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"merged", "merged", "added", "added"}));
  EXPECT_EQ(history.back()["source"], "api");
  // The new place is the clan's now, spelled as its first line spelled it.
  auto places = service.get(base + "/locations", owner).raw;
  // The search is case-sensitive and includes the quotes, so the later spelling "new place" would
  // not satisfy it.
  EXPECT_NE(places.find("\"New Place\""), std::string::npos);
}

TEST_F(ImportTest, OneBadLineRefusesTheFileNamingTheLineAndColumn) {
  const std::string file =
      "item,owner_type,quality,scu\n"
      "Copper,org,500,1\n"
      "Copper,org,1001,1\n"
      "Unobtainium,org,5,-2\n";
  const std::string before = service.snapshot();
  // Both modes must refuse alike, so a dry run can be relied on to foretell what the import would
  // answer.
  for (bool dry_run : {true, false}) {
    SCOPED_TRACE(dry_run ? "dry run" : "import");
    auto reply = import(file, dry_run);
    EXPECT_EQ(reply.status, 422) << reply.raw;
    EXPECT_EQ(reply.body["applied"], false);
    EXPECT_EQ(reply.body["lines"].size(), 1u);
    EXPECT_EQ(reply.body["errors"], json::parse(R"([
      {"line": 3, "column": "quality", "message": "quality must be a whole number from 0 to 1000"},
      {"line": 4, "column": "item", "message": "item is not a known material"},
      {"line": 4, "column": "scu", "message": "scu must not be negative"}])"));
    // The summary is the first entry of the error list with its line number put in front.
    EXPECT_EQ(reply.body["error"], "line 3: quality must be a whole number from 0 to 1000");
    EXPECT_EQ(service.snapshot(), before);
  }
}

// Each line below is refused on its own, naming the column at fault.
TEST_F(ImportTest, EachLineIsCheckedLikeAnEntryAddedByHand) {
  const std::string header =
      "item_id,item,owner_type,owner_membership_id,owner_email,quality,scu,cscu,units,location\n";
  // A case without a column expects null there, for a fault that belongs to the line as a whole.
  struct Case {
    std::string name;
    std::string line;
    std::optional<std::string> column;
  };
  // Cells follow the header's order, so the empty ones are significant. In the cSCU case 1 SCU
  // would be 100 cSCU, not 150. The place with a control character is split into two literals
  // because a hex escape would otherwise take the digits 18 as part of itself.
  const std::vector<Case> cases = {
      {"unknown item", ",Unobtainium,org,,,0,1,,,", "item"},
      {"unknown item id", "999999,,org,,,0,1,,,", "item_id"},
      {"item id of something else", copper + ",Hadanite,org,,,0,1,,,", "item"},
      {"no item", ",,org,,,0,1,,,", "item"},
      {"owner type", ",Copper,clan,,,0,1,,,", "owner_type"},
      {"user with no member named", ",Copper,user,,,0,1,,,", "owner_email"},
      {"user not in the clan", ",Copper,user,,stranger@example.org,0,1,,,", "owner_email"},
      {"member id not in the clan", ",Copper,user,424242,,0,1,,,", "owner_membership_id"},
      {"quality too high", ",Copper,org,,,1001,1,,,", "quality"},
      {"quality not whole", ",Copper,org,,,5.5,1,,,", "quality"},
      {"amount not a number", ",Copper,org,,,0,lots,,,", "scu"},
      {"negative amount", ",Copper,org,,,0,-1,,,", "scu"},
      {"no amount", ",Copper,org,,,0,,,,", "scu"},
      {"cSCU that disagrees", ",Copper,org,,,0,1,150,,", "cscu"},
      {"units of a material", ",Copper,org,,,0,1,,3,", "units"},
      {"gem in SCU", ",Hadanite,org,,,0,1,,2,", "scu"},
      {"gem without units", ",Hadanite,org,,,0,,,,", "units"},
      {"units not whole", ",Hadanite,org,,,0,,,1.5,", "units"},
      {"too much", ",Hadanite,org,,,0,,,1000000001,", "units"},
      {"a control character in the place",
       ",Copper,org,,,0,1,,,\"Area\x1b"
       "18\"",
       "location"},
      {"more cells than the header", ",Copper,org,,,0,1,,,Area18,extra", std::nullopt},
  };
  const std::string before = service.snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sent as a real import, one line at a time, so the snapshot after the loop shows that none of
    // them was written.
    auto reply = import(header + c.line + "\n", false);
    EXPECT_EQ(reply.status, 422) << reply.raw;
    // Exactly one error is wanted: a single fault must not set off further complaints about other
    // columns.
    ASSERT_EQ(reply.body["errors"].size(), 1u) << reply.raw;
    const json& error = reply.body["errors"][0];
    EXPECT_EQ(error["line"], 2);
    EXPECT_EQ(error["column"], c.column ? json(*c.column) : json(nullptr));
    EXPECT_TRUE(error["message"].is_string());
    if (c.column) EXPECT_TRUE(error["message"].get<std::string>().starts_with(*c.column));
  }
  EXPECT_EQ(service.snapshot(), before);

  // A merge past the most one entry holds is refused before anything is written.
  auto full = import("item,owner_type,units\nHadanite,org,1000000000\n", false);
  ASSERT_EQ(full.status, 200) << full.raw;
  auto over = import("item,owner_type,units\nHadanite,org,1\n", true);
  EXPECT_EQ(over.status, 422);
  EXPECT_EQ(over.body["errors"][0]["column"], "units");
}

TEST_F(ImportTest, AFileItCannotReadIsRefusedOnItsFirstLines) {
  struct Case {
    std::string name;
    std::string file;
    std::size_t line;
    std::optional<std::string> column;
  };
  const std::vector<Case> cases = {
      {"empty", "", 1, std::nullopt},
      {"only a byte-order mark", "\xEF\xBB\xBF\r\n", 1, std::nullopt},
      {"an unknown column", "item,owner_type,scu,colour\nCopper,org,1,red\n", 1, "colour"},
      {"a column twice", "item,owner_type,scu,Item\nCopper,org,1,Copper\n", 1, "item"},
      {"no owner", "item,scu\nCopper,1\n", 1, std::nullopt},
      {"no item", "owner_type,scu\norg,1\n", 1, std::nullopt},
      {"no amount", "item,owner_type\nCopper,org\n", 1, std::nullopt},
      {"an unclosed quote", "item,owner_type,scu\n\"Copper,org,1\n", 2, std::nullopt},
      {"not UTF-8", "item,owner_type,scu\nCopp\xff,org,1\n", 1, std::nullopt},
  };
  const std::string before = service.snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = import(c.file, false);
    EXPECT_EQ(reply.status, 400) << reply.raw;
    ASSERT_FALSE(reply.body["errors"].empty()) << reply.raw;
    EXPECT_EQ(reply.body["errors"][0]["line"], c.line);
    EXPECT_EQ(reply.body["errors"][0]["column"], c.column ? json(*c.column) : json(nullptr));
    EXPECT_EQ(reply.body["applied"], false);
    EXPECT_TRUE(reply.body["error"].is_string());
  }
  EXPECT_EQ(service.snapshot(), before);
}

TEST_F(ImportTest, WindowsLineEndingsAByteOrderMarkAndFormulaDefenceAreRead) {
  // Header names are in mixed case and the blank third line is skipped. A leading apostrophe
  // before = or @ marks the cell as text and is not part of the place name.
  const std::string file =
      "\xEF\xBB\xBF"
      "Item,Owner_Type,Scu,Quality,Location\r\n"
      "Copper,org,1.5,300,'=SUM(A1)\r\n"
      "\r\n"
      "Copper,org,2,300,\"'@cmd, pad 4\"\r\n"
      "Copper,org,1,301,Área 18\r\n";
  auto reply = import(file, false);
  ASSERT_EQ(reply.status, 200) << reply.raw;
  // Line numbers count the blank line.
  EXPECT_EQ(reply.body["lines"][1]["line"], 4);
  auto rows = stock();
  // No two lines share both place and quality, so nothing merges and each line gives its own row.
  ASSERT_EQ(rows.size(), 3u);
  std::set<std::string> places;
  for (const auto& row : rows) places.insert(row["location_name"].get<std::string>());
  EXPECT_EQ(places, (std::set<std::string>{"=SUM(A1)", "@cmd, pad 4", "Área 18"}));
  auto exported = export_csv(org);
  // The export puts the apostrophe back, and for a place containing a comma it goes inside the
  // quotes.
  EXPECT_NE(exported.find(",'=SUM(A1),"), std::string::npos) << exported;
  EXPECT_NE(exported.find(",\"'@cmd, pad 4\","), std::string::npos) << exported;
}

// Export, import into an empty clan, export again: the same spreadsheet apart
// from the ids and times, which belong to each clan's own rows.
TEST_F(ImportTest, AnExportImportedIntoAnEmptyClanExportsTheSame) {
  // The entries cover a place with comma and quotes, the smallest amount of one millionth, an
  // amount given in cSCU, places that begin like formulas, and both kinds of owner. No two would
  // merge, so the counts below can be compared directly.
  const std::vector<json> writes = {
      {{"catalogItemId", copper},
       {"ownerType", "org"},
       {"scu", 2.5},
       {"quality", 700},
       {"locationName", "Área 18, pad \"4\""}},
      {{"catalogItemId", copper}, {"ownerType", "org"}, {"scu", 0.000001}, {"quality", 0}},
      {{"catalogItemId", copper},
       {"ownerType", "org"},
       {"cscu", 12345.67},
       {"quality", 1000},
       {"locationName", "-1+2"}},
      {{"catalogItemId", hadanite},
       {"ownerType", "user"},
       {"ownerMembershipId", miner_id},
       {"quantity", 7},
       {"quality", 350},
       {"locationName", "=cmd|' /C calc'!A0"}},
      {{"catalogItemId", service.material_id("Recycled Material Composite")},
       {"ownerType", "user"},
       {"ownerMembershipId", miner_id},
       {"scu", 40},
       {"quality", 12}},
  };
  for (const auto& write : writes)
    ASSERT_EQ(service.post(base + "/stock", owner, write).status, 200);
  const std::string first = export_csv(org);

  std::string other = service.create_clan(owner, "Empty");
  // The same email must belong to the second clan too, or the entries owned by a member would have
  // no owner there.
  service.add_member(owner, other, "miner@example.org");
  auto reply = import(first, false, owner, other);
  ASSERT_EQ(reply.status, 200) << reply.raw;
  EXPECT_EQ(reply.body["lines"].size(), writes.size());
  const std::string second = export_csv(other);

  // Columns are dropped by header name, not position. The header record passes through the same
  // loop, so column names and their order are compared as well, and the row count is one more than
  // the number of entries.
  auto comparable = [](const std::string& text) {
    auto records = csv::parse(text);
    std::vector<std::vector<std::string>> rows;
    const auto& header = records.front().cells;
    for (const auto& record : records) {
      std::vector<std::string> kept;
      for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == "id" || header[i] == "owner_membership_id" || header[i] == "updated_at") {
          continue;
        }
        kept.push_back(record.cells.at(i));
      }
      rows.push_back(kept);
    }
    return rows;
  };
  EXPECT_EQ(comparable(second), comparable(first)) << first << "\n" << second;
  EXPECT_EQ(comparable(first).size(), writes.size() + 1);
}

TEST_F(ImportTest, TheImportAloneTakesFilesLargerThanOtherBodies) {
  std::string file = "item,owner_type,scu,quality,location\n";
  // Grows the file to at least 300 KiB, well over the 64 KiB allowed elsewhere. Quality stays
  // within 0 to 1000, and the pair of quality and place first repeats after 1001 x 37 = 37,037
  // lines, far more than the file reaches.
  for (int i = 0; file.size() < 300 * 1024; ++i) {
    file += "Copper,org,1," + std::to_string(i % 1001) + ",Place " + std::to_string(i % 37) + "\n";
  }
  auto dry = import(file, true);
  EXPECT_EQ(dry.status, 200) << dry.raw.substr(0, 200);

  // Any other route keeps its small limit, even with the same body.
  auto elsewhere = service.request("POST", base + "/stock", owner, file, "text/csv");
  EXPECT_EQ(elsewhere.status, 413);
  EXPECT_NE(elsewhere.raw.find("64 KiB"), std::string::npos) << elsewhere.raw;

  // One byte over 8 MiB, which is the 8192 KiB named in the refusal. The content is no valid CSV,
  // so a 413 also shows that size is judged before the text.
  std::string huge(8 * 1024 * 1024 + 1, 'x');
  auto too_large = service.request("POST", base + "/stock/import", owner, huge, "text/csv");
  EXPECT_EQ(too_large.status, 413);
  EXPECT_NE(too_large.raw.find("8192 KiB"), std::string::npos) << too_large.raw;

  // A plain member may not import, not even as a dry run.
  auto [plain, plain_id] = service.add_member(owner, org, "plain@example.org");
  EXPECT_EQ(import("item,owner_type,scu\nCopper,org,1\n", true, plain).status, 403);
}

}  // namespace
}  // namespace tallyhold::testing
