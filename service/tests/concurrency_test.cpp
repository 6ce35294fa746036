#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "service_harness.hpp"

// Writers that hit the same rows at the same moment: every one is counted
// once, none is lost or doubled, whichever store holds the data.
namespace tallyhold::testing {
namespace {

// Writers at once: more than the server has workers, so their writes overlap.
constexpr int kWriters = 8;

// One writer's reply: its status, or -1 when the connection failed or the
// reply was not one clean JSON object (a write run again must not leave its
// first run's reply behind).
int outcome(const httplib::Result& result) {
  if (!result) return -1;
  json body = json::parse(result->body, nullptr, false);
  bool clean = result->get_header_value_count("Content-Type") <= 1 &&
               (result->status == 204 || (body.is_object() && !body.empty()));
  return clean ? result->status : -1;
}

// Runs one call per writer, each on a connection of its own opened (and
// used once) beforehand, all released at once; gives each reply's outcome.
std::vector<int> at_once(int port, const std::string& token, int count,
                         const std::function<httplib::Result(httplib::Client&, int)>& call) {
  std::vector<int> statuses(static_cast<std::size_t>(count), -1);
  std::atomic<int> ready = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_read_timeout(60, 0);
      client.set_default_headers({{"Authorization", "Bearer " + token}});
      bool warm = static_cast<bool>(client.Get("/api/v1/roles"));
      ++ready;
      while (ready < count) std::this_thread::yield();
      if (warm) statuses[static_cast<std::size_t>(i)] = outcome(call(client, i));
    });
  }
  for (auto& thread : threads) thread.join();
  return statuses;
}

std::map<int, int> tally(const std::vector<int>& statuses) {
  std::map<int, int> counts;
  for (int status : statuses) ++counts[status];
  return counts;
}

class ConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = service.sign_in("owner@example.org");
    org = service.create_clan(owner);
    base = "/api/v1/orgs/" + org;
    std::tie(pilot, pilot_id) = service.add_member(owner, org, "pilot@example.org");
    copper = service.material_id("Copper");
  }

  json stock() { return service.get(base + "/stock", owner).body["stock"]; }

  ServiceHarness service;
  std::string owner, org, base, pilot, pilot_id, copper;
};

// Parallel additions to one row, and to a row (and a location) that does not
// exist yet: one row each, holding exactly the sum.
TEST_F(ConcurrencyTest, ParallelAdditionsToOneRowAreAllCounted) {
  for (const std::string place : {"Area18", "Hangar Nine"}) {
    SCOPED_TRACE(place);
    json addition = {{"catalogItemId", copper}, {"ownerType", "org"},
                     {"quantity", 0},           {"scu", 1.5},
                     {"quality", 500},          {"locationName", place}};
    auto statuses = at_once(service.port(), owner, kWriters, [&](httplib::Client& client, int) {
      return client.Post(base + "/stock", addition.dump(), "application/json");
    });
    EXPECT_EQ(tally(statuses), (std::map<int, int>{{200, kWriters}}));
  }
  auto rows = stock();
  ASSERT_EQ(rows.size(), 2u) << rows.dump();
  for (const auto& row : rows) {
    EXPECT_DOUBLE_EQ(row["scu"].get<double>(), 1.5 * kWriters) << row.dump();
  }
  int hangars = 0;
  auto locations = service.get(base + "/locations", owner).body["locations"];
  for (const auto& location : locations) {
    if (location["name"] == "Hangar Nine") ++hangars;
  }
  EXPECT_EQ(hangars, 1);
}

// More accepted transfers than the source can cover, all at once: exactly as
// many go through as the stock allows, the rest are refused, and the stock
// moved adds up.
TEST_F(ConcurrencyTest, ParallelAcceptsNeverTakeMoreThanTheSourceHolds) {
  constexpr int kHeld = 5;
  ASSERT_EQ(service
                .post(base + "/stock", owner,
                      {{"catalogItemId", copper},
                       {"ownerType", "org"},
                       {"quantity", 0},
                       {"scu", kHeld},
                       {"quality", 500},
                       {"locationName", "Area18"}})
                .status,
            200);
  std::vector<std::string> ids;
  for (int i = 0; i < kWriters; ++i) {
    auto reply = service.post(base + "/transfers", owner,
                              {{"catalogItemId", copper},
                               {"fromOwnerType", "org"},
                               {"toOwnerType", "user"},
                               {"toOwnerMembershipId", pilot_id},
                               {"scu", 1},
                               {"quality", 500}});
    ASSERT_EQ(reply.status, 201) << reply.raw;
    ids.push_back(reply.body["id"]);
  }
  auto statuses = at_once(service.port(), owner, kWriters, [&](httplib::Client& client, int i) {
    return client.Post(base + "/transfers/" + ids[static_cast<std::size_t>(i)] + "/accept");
  });
  EXPECT_EQ(tally(statuses), (std::map<int, int>{{204, kHeld}, {409, kWriters - kHeld}}));

  double clan = 0, pilot_holds = 0;
  for (const auto& row : stock()) {
    (row["owner_type"] == "org" ? clan : pilot_holds) += row["scu"].get<double>();
  }
  EXPECT_DOUBLE_EQ(clan, 0);
  EXPECT_DOUBLE_EQ(pilot_holds, kHeld);
  int accepted = 0;
  auto transfers = service.get(base + "/transfers", owner).body["transfers"];
  for (const auto& t : transfers) {
    if (t["status"] == "accepted") ++accepted;
  }
  EXPECT_EQ(accepted, kHeld);
}

}  // namespace
}  // namespace tallyhold::testing
