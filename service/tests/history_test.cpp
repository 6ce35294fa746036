/*
 * Checks the stock history of a running service: tests change stock through the stock and transfer
 * endpoints, read the records back through the history endpoint and compare them field by field.
 * The fixture prepares a clan with an owner and a second member, and its helpers write rows and
 * collect records across pages. Index 0 is the latest change, so the order of a test's writes
 * decides the indexes in its assertions. The concurrency test rebuilds the rows from the records
 * alone and compares them with the live stock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "service_harness.hpp"

// Every change of a stock row leaves one record, written with the change;
// records are read newest first, filtered and paged, and never changed.
namespace tallyhold::testing {
namespace {

// gtest builds a new fixture, and with it a new ServiceHarness, for each test. The exact record
// counts below rely on starting with an empty history.
class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = service.sign_in("owner@example.org", "Owner");
    org = service.create_clan(owner);
    base = "/api/v1/orgs/" + org;
    owner_id = service.membership_id(owner, org);
    // This member gets a role, and tests post stock with its token, which gives records an actor
    // other than the owner.
    std::tie(miner, miner_id) = service.add_member(owner, org, "miner@example.org", {"minero"});
    copper = service.material_id("Copper");
    hadanite = service.material_id("Hadanite");
  }

  // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
  // that returns json. A failed write is reported and the test goes on.
  json add(const std::string& token, json write) {
    auto reply = service.post(base + "/stock", token, write);
    EXPECT_EQ(reply.status, 200) << reply.raw;
    return reply.body;
  }

  // Only scu is sent. The records then show cscu at a hundred times that, so 2 gives 200, and a
  // quantity of 0.
  json copper_write(double scu, int quality, const std::string& place) {
    return {{"catalogItemId", copper},
            {"ownerType", "org"},
            {"scu", scu},
            {"quality", quality},
            {"locationName", place}};
  }

  json stock() { return service.get(base + "/stock", owner).body["stock"]; }

  // Every record, newest first, following the cursor to the end.
  json all_records(const std::string& filters = "", int limit = 200) {
    // The filters are pasted in after the limit, so a non-empty string starts with "&" and has its
    // values already escaped for a URL.
    json records = json::array();
    std::string before;
    // The bound ends the test if a cursor never runs out. With a limit of 1 it still leaves room
    // for 1000 records.
    for (int page = 0; page < 1000; ++page) {
      std::string path = base + "/stock/history?limit=" + std::to_string(limit) + filters;
      if (!before.empty()) path += "&before=" + before;
      auto reply = service.get(path, owner);
      EXPECT_EQ(reply.status, 200) << reply.raw;
      // The EXPECT above does not stop the loop, and an error reply has no history to read.
      if (reply.status != 200) break;
      for (auto& record : reply.body["history"]) records.push_back(record);
      EXPECT_LE(reply.body["history"].size(), static_cast<std::size_t>(limit));
      if (reply.body["next"].is_null()) break;
      before = reply.body["next"].get<std::string>();
    }
    return records;
  }

  ServiceHarness service;
  std::string owner, org, base, owner_id, miner, miner_id, copper, hadanite;
};

// The shape of a record's "before" and "after". Numbers in json compare by value, so the integer 2
// here equals a 2.0 in a reply.
json amounts(json quantity, json scu, json cscu) {
  return {{"quantity", quantity}, {"scu", scu}, {"cscu", cscu}};
}

TEST_F(HistoryTest, RecordsEveryKindOfChangeWithWhoAndWhat) {
  add(miner, copper_write(2, 500, "Area18"));
  // The place differs in case and by a trailing blank, yet it counts as the same one: the amounts
  // add up to 2 + 1.5 = 3.5 in one row, which keeps the first spelling, "Area18".
  add(miner, copper_write(1.5, 500, "area18 "));
  std::string row = stock()[0]["id"];

  // The edit repeats the 3.5 scu that the row already holds, so only owner, quality and place
  // change. That is why "before" must equal "after" in its record.
  json edit = copper_write(3.5, 620, "Lorville");
  edit["ownerType"] = "user";
  edit["ownerMembershipId"] = miner_id;
  ASSERT_EQ(service.patch(base + "/stock/" + row, owner, edit).status, 204);

  auto records = all_records();
  ASSERT_EQ(records.size(), 3u) << records.dump(1);
  const json& added = records[2];
  EXPECT_EQ(added["kind"], "added");
  EXPECT_EQ(added["source"], "api");
  EXPECT_EQ(added["actor_membership_id"], miner_id);
  EXPECT_EQ(added["actor_email"], "miner@example.org");
  EXPECT_EQ(added["stock_id"], row);
  EXPECT_EQ(added["catalog_item_id"], copper);
  EXPECT_EQ(added["item_name"], "Copper");
  EXPECT_EQ(added["owner_type"], "org");
  EXPECT_EQ(added["owner_membership_id"], nullptr);
  EXPECT_EQ(added["quality"], 500);
  EXPECT_EQ(added["location_name"], "Area18");
  EXPECT_EQ(added["before"], nullptr);
  EXPECT_EQ(added["after"], amounts(0, 2, 200));
  EXPECT_EQ(added["changes"], json::array());
  EXPECT_EQ(added["transfer_id"], nullptr);
  EXPECT_TRUE(std::regex_match(added["at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << added["at"];

  const json& merged = records[1];
  EXPECT_EQ(merged["kind"], "merged");
  EXPECT_EQ(merged["stock_id"], row);
  EXPECT_EQ(merged["before"], amounts(0, 2, 200));
  EXPECT_EQ(merged["after"], amounts(0, 3.5, 350));

  const json& edited = records[0];
  EXPECT_EQ(edited["kind"], "edited");
  EXPECT_EQ(edited["actor_email"], "owner@example.org");
  EXPECT_EQ(edited["actor_name"], "Owner");
  EXPECT_EQ(edited["owner_type"], "user");
  EXPECT_EQ(edited["owner_membership_id"], miner_id);
  EXPECT_EQ(edited["owner_email"], "miner@example.org");
  EXPECT_EQ(edited["quality"], 620);
  EXPECT_EQ(edited["location_name"], "Lorville");
  EXPECT_EQ(edited["before"], edited["after"]);
  // An owner is shown as "org" or as the member's email, not as an id. Arrays compare in order, so
  // the sequence of the fields is checked too.
  EXPECT_EQ(edited["changes"],
            json::parse(R"([{"field": "owner", "from": "org", "to": "miner@example.org"},
                            {"field": "quality", "from": 500, "to": 620},
                            {"field": "location_name", "from": "Area18", "to": "Lorville"}])"));

  ASSERT_EQ(service.del(base + "/stock/" + row, owner).status, 204);
  // Copied, because the array that all_records returns is gone after this statement.
  const json deleted = all_records()[0];
  EXPECT_EQ(deleted["kind"], "deleted");
  EXPECT_EQ(deleted["stock_id"], row);
  EXPECT_EQ(deleted["before"], amounts(0, 3.5, 350));
  EXPECT_EQ(deleted["after"], nullptr);
  // What the row was, though it is gone.
  EXPECT_EQ(deleted["quality"], 620);
  EXPECT_EQ(deleted["location_name"], "Lorville");
  EXPECT_EQ(deleted["owner_email"], "miner@example.org");
}

TEST_F(HistoryTest, AnEditThatFoldsRowsTogetherRecordsTheRowItRemoved) {
  add(owner, copper_write(1, 500, "Area18"));
  add(owner, copper_write(2, 600, "Area18"));
  std::string first, second;
  // The rows are told apart by quality, so the test does not depend on the order in which stock is
  // listed.
  for (const auto& row : stock()) (row["quality"] == 500 ? first : second) = row["id"];
  // Quality was all that kept the two rows apart. With 500 on both they fold into one; the edited
  // row stays and takes over the other's amount, 2 + 1 = 3.
  ASSERT_EQ(service.patch(base + "/stock/" + second, owner, copper_write(2, 500, "Area18")).status,
            204);
  auto records = all_records();
  // Two adds, then two records for the one edit: the deletion of the absorbed row comes first, the
  // edit itself last.
  ASSERT_EQ(records.size(), 4u) << records.dump(1);
  EXPECT_EQ(records[1]["kind"], "deleted");
  EXPECT_EQ(records[1]["stock_id"], first);
  EXPECT_EQ(records[1]["before"], amounts(0, 1, 100));
  EXPECT_EQ(records[0]["kind"], "edited");
  EXPECT_EQ(records[0]["stock_id"], second);
  EXPECT_EQ(records[0]["after"], amounts(0, 3, 300));
  // Here the amounts are listed as changes too, because folding altered them. Quantity stayed 0
  // and is left out.
  EXPECT_EQ(records[0]["changes"], json::parse(R"([{"field": "quality", "from": 600, "to": 500},
                            {"field": "scu", "from": 2, "to": 3},
                            {"field": "cscu", "from": 200, "to": 300}])"));
}

TEST_F(HistoryTest, AnAcceptedTransferRecordsEachRowItTouches) {
  add(owner, copper_write(2, 500, "Area18"));
  add(owner, copper_write(3, 500, "Lorville"));
  // No source place or quality is named, so the 4 scu may be drawn from both rows: 2 from Area18
  // and 2 from Lorville.
  json to_miner = {{"catalogItemId", copper},
                   {"fromOwnerType", "org"},
                   {"toOwnerType", "user"},
                   {"toOwnerMembershipId", miner_id},
                   {"scu", 4},
                   {"toLocationName", "Hangar"}};
  auto proposed = service.post(base + "/transfers", owner, to_miner);
  ASSERT_EQ(proposed.status, 201);
  std::string transfer = proposed.body["id"];
  ASSERT_EQ(service.action(base + "/transfers/" + transfer + "/accept", owner).status, 204);

  auto records = all_records();
  // Two adds, then one record out and one in for each of the two source rows: 2 + 2 * 2 = 6.
  // Proposing the transfer adds none.
  ASSERT_EQ(records.size(), 6u) << records.dump(1);
  // Oldest source row first: all of Area18, then 2 of Lorville's 3, both to
  // the same new row of the member's.
  const json& out_whole = records[3];
  EXPECT_EQ(out_whole["kind"], "transfer_out");
  EXPECT_EQ(out_whole["transfer_id"], transfer);
  EXPECT_EQ(out_whole["location_name"], "Area18");
  EXPECT_EQ(out_whole["before"], amounts(0, 2, 200));
  EXPECT_EQ(out_whole["after"], nullptr);
  EXPECT_EQ(out_whole["counterpart_owner_type"], "user");
  EXPECT_EQ(out_whole["counterpart_email"], "miner@example.org");
  const json& in_new = records[2];
  EXPECT_EQ(in_new["kind"], "transfer_in");
  EXPECT_EQ(in_new["owner_membership_id"], miner_id);
  EXPECT_EQ(in_new["location_name"], "Hangar");
  EXPECT_EQ(in_new["before"], nullptr);
  EXPECT_EQ(in_new["after"], amounts(0, 2, 200));
  // Seen from the receiving row, the other side is the clan itself, which has no email to show.
  EXPECT_EQ(in_new["counterpart_owner_type"], "org");
  EXPECT_EQ(in_new["counterpart_email"], nullptr);
  const json& out_part = records[1];
  EXPECT_EQ(out_part["kind"], "transfer_out");
  EXPECT_EQ(out_part["location_name"], "Lorville");
  EXPECT_EQ(out_part["before"], amounts(0, 3, 300));
  EXPECT_EQ(out_part["after"], amounts(0, 1, 100));
  const json& in_merged = records[0];
  EXPECT_EQ(in_merged["kind"], "transfer_in");
  EXPECT_EQ(in_merged["stock_id"], in_new["stock_id"]);
  EXPECT_EQ(in_merged["before"], amounts(0, 2, 200));
  EXPECT_EQ(in_merged["after"], amounts(0, 4, 400));
  for (const auto& record : records) EXPECT_EQ(record["actor_membership_id"], owner_id);

  // A rejected or refused transfer changes no stock, and records nothing.
  to_miner["scu"] = 100;
  // After the first transfer the clan has 1 scu left. Proposing 100 still answers 201, as the
  // amount is only weighed against the stock on acceptance, which then answers 409.
  auto too_much = service.post(base + "/transfers", owner, to_miner);
  ASSERT_EQ(too_much.status, 201);
  std::string refused = too_much.body["id"];
  EXPECT_EQ(service.action(base + "/transfers/" + refused + "/accept", owner).status, 409);
  EXPECT_EQ(all_records().size(), 6u);
}

TEST_F(HistoryTest, FiltersCombineAndTheCursorPagesThroughEverything) {
  add(owner, copper_write(1, 100, "Area18"));
  // No quality is sent, and the record shows 0.
  add(owner, {{"catalogItemId", hadanite},
              {"ownerType", "org"},
              {"quantity", 3},
              {"locationName", "Area18"}});
  add(miner, copper_write(2, 200, "Lorville"));
  // Written by the owner but owned by the other member, so the member filter has to find this
  // record for both of them.
  json mine = copper_write(4, 300, "AREA18");
  mine["ownerType"] = "user";
  mine["ownerMembershipId"] = miner_id;
  add(owner, mine);
  // Folds into the first row, since case does not count in a place. Its record is a second one
  // with quality 100, so that number appears at both ends of the list.
  add(owner, copper_write(5, 100, "area18"));

  auto everything = all_records();
  ASSERT_EQ(everything.size(), 5u);
  // Reduces records to their qualities, which serve as short labels for the five writes.
  auto qualities = [](const json& records) {
    std::vector<int> found;
    for (const auto& record : records) found.push_back(record["quality"]);
    return found;
  };
  // Newest first.
  EXPECT_EQ(qualities(everything), (std::vector<int>{100, 300, 200, 0, 100}));

  struct Case {
    std::string filters;
    std::vector<int> qualities;
  };
  // Filters narrow each other. Copper at Area18 gives 100, 300 and 100; adding the second member
  // leaves only 300. A place matches whatever its case and outer blanks, an unknown place gives an
  // empty list, and an empty item value filters nothing.
  const std::vector<Case> cases = {
      {"&item=" + copper, {100, 300, 200, 100}},
      {"&item=" + hadanite, {0}},
      // The member as the one who changed it or as its owner.
      {"&member=" + miner_id, {300, 200}},
      {"&member=" + owner_id, {100, 300, 0, 100}},
      {"&location=" + uri_component(" area18"), {100, 300, 0, 100}},
      {"&location=Lorville&member=" + miner_id, {200}},
      {"&item=" + copper + "&location=AREA18&member=" + miner_id, {300}},
      {"&location=Nowhere", {}},
      {"&item=", {100, 300, 200, 0, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filters);
    EXPECT_EQ(qualities(all_records(c.filters)), c.qualities);
    // The same records a page at a time.
    EXPECT_EQ(qualities(all_records(c.filters, 1)), c.qualities);
  }
  // Compares whole records, not only qualities. Five records at two a page come as 2, 2 and 1.
  EXPECT_EQ(all_records("", 2), everything);

  auto first = service.get(base + "/stock/history?limit=2", owner);
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body["history"].size(), 2u);
  EXPECT_TRUE(first.body["next"].is_string());
  // A full page is not proof of more: with exactly five records and a limit of 5 there must be no
  // cursor.
  EXPECT_EQ(service.get(base + "/stock/history?limit=5", owner).body["next"], nullptr);
  EXPECT_EQ(service.get(base + "/stock/history", owner).body["history"].size(), 5u);

  for (const std::string bad :
       {"limit=0", "limit=201", "limit=-1", "limit=ten", "limit=", "before=abc", "before=7a7a",
        "before=" + first.body["next"].get<std::string>() + "00", "item=copper", "member=x"}) {
    SCOPED_TRACE(bad);
    auto reply = service.get(base + "/stock/history?" + bad, owner);
    EXPECT_EQ(reply.status, 400) << reply.raw;
    EXPECT_TRUE(reply.body["error"].is_string());
  }
  // The upper bound belongs to the range: 200 is accepted while 201 is refused above.
  EXPECT_EQ(service.get(base + "/stock/history?limit=200", owner).status, 200);
}

TEST_F(HistoryTest, EveryActiveMemberReadsItAndNothingChangesIt) {
  add(owner, copper_write(1, 100, "Area18"));
  auto [plain, plain_id] = service.add_member(owner, org, "plain@example.org");
  auto read = service.get(base + "/stock/history", plain);
  ASSERT_EQ(read.status, 200);
  EXPECT_EQ(read.body["history"].size(), 1u);

  std::string record = read.body["history"][0]["id"];
  // Taken after the setup and compared after the attempts, so that a request which wrote something
  // and then answered with an error would show.
  const std::string before = service.snapshot();
  for (const std::string method : {"POST", "PUT", "PATCH", "DELETE"}) {
    for (const auto& path :
         std::vector<std::string>{"/stock/history", "/stock/history/" + record}) {
      SCOPED_TRACE(method + " " + path);
      // Sent with the owner's token, so the refusals are not owed to a member without a role.
      auto reply = service.request(method, base + path, owner, std::string("{}"));
      EXPECT_GE(reply.status, 400) << reply.raw;
    }
  }
  EXPECT_EQ(service.snapshot(), before);

  // Leaving the clan ends the right to read it.
  service.sql("UPDATE memberships SET status = 'removed' WHERE id = " + plain_id);
  // The same token read the history above. The answer is 403 and not 401: the sign-in still holds,
  // but the membership is looked at again on each read.
  EXPECT_EQ(service.get(base + "/stock/history", plain).status, 403);
}

// The records of a clan's history played from the first: each sets its row
// to what it was after the change, or removes it.
std::map<std::string, json> replay(const json& newest_first) {
  std::vector<json> records(newest_first.rbegin(), newest_first.rend());
  // Records of one row are in the order its changes were made; rows are
  // independent of each other.
  std::stable_sort(records.begin(), records.end(), [](const json& a, const json& b) {
    // Ids arrive as strings and are compared as numbers; as text, "10" would sort before "9".
    return std::stoll(a["id"].get<std::string>()) < std::stoll(b["id"].get<std::string>());
  });
  std::map<std::string, json> rows;
  for (const auto& record : records) {
    std::string id = record["stock_id"];
    if (record["after"].is_null()) {
      rows.erase(id);
      continue;
    }
    // A record carries the whole row after the change, so the entry is replaced and no differences
    // are added up. A field that a record got wrong shows in the comparison unless a later record
    // of the row covers it.
    rows[id] = {{"catalog_item_id", record["catalog_item_id"]},
                {"owner_type", record["owner_type"]},
                {"owner_membership_id", record["owner_membership_id"]},
                {"quality", record["quality"]},
                {"location_name", record["location_name"]},
                {"amounts", record["after"]}};
  }
  return rows;
}

// Brings the listed stock into the shape that replay builds. The two must use the same keys, or
// their maps will not compare equal.
std::map<std::string, json> current(const json& stock) {
  std::map<std::string, json> rows;
  for (const auto& row : stock) {
    rows[row["id"]] = {{"catalog_item_id", row["catalog_item_id"]},
                       {"owner_type", row["owner_type"]},
                       {"owner_membership_id", row["owner_membership_id"]},
                       {"quality", row["quality"]},
                       {"location_name", row["location_name"]},
                       {"amounts", amounts(row["quantity"], row["scu"], row["cscu"])}};
  }
  return rows;
}

// Sixteen writers adding to one shared row, adding, editing and deleting rows
// of their own and moving goods at once: one record per acknowledged change
// (two per transfer that moves one row), and the records replayed from
// nothing give exactly the stock that is left.
TEST_F(HistoryTest, ConcurrentWritersLeaveOneRecordPerChangeAndReplayGivesTheStock) {
  constexpr int kWriters = 16;
  constexpr int kRounds = 6;
  std::atomic<int> acknowledged = 0;
  std::atomic<int> ready = 0;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // The writer's number is captured by value, because the loop changes it while the thread runs.
    writers.emplace_back([&, w] {
      // Each thread has its own client, so the requests travel on separate connections and can
      // overlap.
      httplib::Client client("127.0.0.1", service.port());
      client.set_read_timeout(60, 0);
      client.set_default_headers({{"Authorization", "Bearer " + owner}});
      // Threads wait here for one another, so that no writer finishes its rounds before the last
      // one has started.
      ++ready;
      while (ready < kWriters) std::this_thread::yield();
      // A missing reply becomes -1, which matches no expected status and so is not counted as
      // acknowledged.
      auto post = [&](const std::string& path, const json& body) {
        auto reply = client.Post(path, body.dump(), "application/json");
        return reply ? reply->status : -1;
      };
      for (int round = 0; round < kRounds; ++round) {
        // One record each: all merge into the same row.
        if (post(base + "/stock", copper_write(1, 900, "Shared")) == 200) ++acknowledged;
        // A row of the writer's own quality, then edited.
        if (post(base + "/stock", copper_write(1, w, "Own")) == 200) ++acknowledged;
        auto rows = client.Get(base + "/stock");
        if (!rows || rows->status != 200) continue;
        for (const auto& row : json::parse(rows->body)["stock"]) {
          // The list holds the other writers' rows as well. Own qualities run from 0 to 15 and the
          // shared row has 900, so this picks out only the writer's row.
          if (row["quality"] != w || row["location_name"] != "Own") continue;
          std::string id = row["id"];
          // Sets the amount outright. In round 0 it goes from 1 to 2; in round 1 the add makes it
          // 3 and the edit writes 3 again. An acknowledged edit counts as a record even when it
          // changes no value.
          json edit = copper_write(round + 2, w, "Own");
          auto patched = client.Patch(base + "/stock/" + id, edit.dump(), "application/json");
          if (patched && patched->status == 204) ++acknowledged;
          // True in rounds 2 and 5, so each writer deletes its row twice and the next add starts a
          // new one. After the last round only the shared row is left.
          if (round % 3 == 2) {
            auto removed = client.Delete(base + "/stock/" + id);
            if (removed && removed->status == 204) ++acknowledged;
          }
        }
      }
    });
  }
  // Joined before any assertion: an ASSERT that returned with threads still running would end the
  // whole process.
  for (auto& writer : writers) writer.join();

  auto records = all_records();
  // When all requests succeed, two adds and one edit in each round make 16 * 6 * 3 = 288, and two
  // deletions per writer bring it to 320. The lower bound below leaves the deletions out. More
  // than 200 records also take the reader past one page.
  EXPECT_EQ(records.size(), static_cast<std::size_t>(acknowledged.load()));
  // Every write went through: contention never loses an acknowledged one.
  EXPECT_GE(acknowledged.load(), kWriters * kRounds * 3);
  // A record handed out twice, for example on both sides of a page break, would make the set
  // smaller than the list.
  std::set<std::string> ids;
  for (const auto& record : records) ids.insert(record["id"].get<std::string>());
  EXPECT_EQ(ids.size(), records.size());
  EXPECT_EQ(replay(records), current(stock()));

  // Transfers out of the shared row, accepted at once by several writers.
  std::vector<std::string> transfers;
  // Proposed one after the other; only the acceptances race. The quality of 900 ties each transfer
  // to the shared row, which holds far more than the 8 scu asked for.
  for (int i = 0; i < 8; ++i) {
    auto proposed = service.post(base + "/transfers", owner,
                                 {{"catalogItemId", copper},
                                  {"fromOwnerType", "org"},
                                  {"toOwnerType", "user"},
                                  {"toOwnerMembershipId", miner_id},
                                  {"scu", 1},
                                  {"quality", 900}});
    ASSERT_EQ(proposed.status, 201);
    transfers.push_back(proposed.body["id"]);
  }
  std::atomic<int> moved = 0;
  std::vector<std::thread> accepters;
  for (const auto& transfer : transfers) {
    accepters.emplace_back([&, transfer] {
      httplib::Client client("127.0.0.1", service.port());
      client.set_read_timeout(60, 0);
      client.set_default_headers({{"Authorization", "Bearer " + owner}});
      auto reply = client.Post(base + "/transfers/" + transfer + "/accept");
      if (reply && reply->status == 204) ++moved;
    });
  }
  for (auto& accepter : accepters) accepter.join();
  EXPECT_EQ(moved.load(), 8);
  records = all_records();
  // Each transfer draws on one row and fills one row, so it adds a record out and a record in.
  EXPECT_EQ(records.size(), static_cast<std::size_t>(acknowledged.load() + 2 * moved.load()));
  EXPECT_EQ(replay(records), current(stock()));
}

}  // namespace
}  // namespace tallyhold::testing
