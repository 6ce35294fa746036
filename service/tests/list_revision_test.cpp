#include <gtest/gtest.h>

#include "http/list_tag.hpp"
#include "http/reply_cache.hpp"
#include "raw_http.hpp"
#include "service_harness.hpp"

// List reads answered from the clan's revision: tags known before the list
// is built, and the reply cache that keeps the latest reply per caller.
namespace tallyhold::testing {
namespace {

TEST(ListTags, DependOnEveryPartOfTheRequestAndTheRevision) {
  auto request = [](std::string path, Params params) {
    Request r;
    r.method = "GET";
    r.path = std::move(path);
    r.params = std::move(params);
    return r;
  };
  const Request stock = request("/api/v1/orgs/1/stock", {});
  const std::string key = list_request_key(7, false, stock);
  // Each of these differs from the first in one thing, so each needs a key of its own.
  const std::vector<std::pair<const char*, std::string>> others = {
      {"another user", list_request_key(8, false, stock)},
      {"the same user as administrator", list_request_key(7, true, stock)},
      {"another path", list_request_key(7, false, request("/api/v1/orgs/1/transfers", {}))},
      {"a query", list_request_key(7, false, request("/api/v1/orgs/1/stock", {{"a", "b"}}))},
      // Field boundaries cannot be moved by the values themselves.
      {"a query with the split moved",
       list_request_key(7, false, request("/api/v1/orgs/1/stock", {{"a", "b1:c"}}))},
      {"a query with the split moved back",
       list_request_key(7, false, request("/api/v1/orgs/1/stock", {{"a", "b"}, {"1:c", ""}}))},
      {"a path that spells a query",
       list_request_key(7, false, request("/api/v1/orgs/1/stock1:a1:b", {}))},
  };
  EXPECT_EQ(list_request_key(7, false, request("/api/v1/orgs/1/stock", {})), key);
  for (std::size_t i = 0; i < others.size(); ++i) {
    EXPECT_NE(others[i].second, key) << others[i].first;
    for (std::size_t j = i + 1; j < others.size(); ++j) {
      EXPECT_NE(others[i].second, others[j].second) << others[i].first << " / " << others[j].first;
    }
  }

  const ListRevision revision{"gen", "2026.1", 41};
  const std::string digest = list_digest(revision, key);
  EXPECT_EQ(list_digest(revision, key), digest);
  for (const auto& [what, changed] : std::vector<std::pair<const char*, ListRevision>>{
           {"the next revision", {"gen", "2026.1", 42}},
           {"new seed data", {"gen", "2026.2", 41}},
           {"a new start of the service", {"gen2", "2026.1", 41}},
       }) {
    EXPECT_NE(list_digest(changed, key), digest) << what;
  }
  EXPECT_NE(list_digest(revision, list_request_key(8, false, stock)), digest);
}

TEST(ReplyCache, FindsAReplyOnlyForItsKeyCodingAndRevision) {
  using enum ContentCoding;
  ReplyCache cache(1 << 20);
  cache.keep("alice", gzip, "r1", "application/json", "gz1");
  ASSERT_TRUE(cache.find("alice", gzip, "r1"));
  EXPECT_EQ(*cache.find("alice", gzip, "r1")->body, "gz1");
  EXPECT_EQ(cache.find("alice", gzip, "r1")->content_type, "application/json");
  EXPECT_FALSE(cache.find("alice", gzip, "r2")) << "a newer revision is built again";
  EXPECT_FALSE(cache.find("bob", gzip, "r1")) << "another caller's reply is never found";
  EXPECT_FALSE(cache.find("alice", br, "r1")) << "only the coding that was sent is kept";
  EXPECT_FALSE(cache.find("alice", identity, "r1"));

  // A new revision replaces the old one in that coding.
  cache.keep("alice", br, "r1", "application/json", "br1");
  cache.keep("alice", gzip, "r2", "application/json", "gz2");
  EXPECT_FALSE(cache.find("alice", gzip, "r1"));
  EXPECT_EQ(*cache.find("alice", gzip, "r2")->body, "gz2");
  EXPECT_EQ(cache.entries(), 2u);
}

TEST(ReplyCache, HoldsNoMoreThanItsCapacityDroppingTheLeastRecentlyUsed) {
  using enum ContentCoding;
  const std::string body(1000, 'x');
  ReplyCache cache(4000);
  for (const char* key : {"a", "b", "c"}) cache.keep(key, gzip, "r", "application/json", body);
  ASSERT_TRUE(cache.find("a", gzip, "r"));  // "b" is now the least recently used
  cache.keep("d", gzip, "r", "application/json", body);
  EXPECT_LE(cache.bytes_held(), 4000u);
  EXPECT_TRUE(cache.find("a", gzip, "r"));
  EXPECT_FALSE(cache.find("b", gzip, "r"));
  EXPECT_TRUE(cache.find("d", gzip, "r"));

  // A reply larger than the whole cache is not kept; nor is anything when the
  // cache is off.
  cache.keep("huge", gzip, "r", "application/json", std::string(5000, 'z'));
  EXPECT_FALSE(cache.find("huge", gzip, "r"));
  EXPECT_TRUE(cache.find("a", gzip, "r"));
  ReplyCache off(0);
  off.keep("a", gzip, "r", "application/json", "{}");
  EXPECT_FALSE(off.find("a", gzip, "r"));
  EXPECT_EQ(off.bytes_held(), 0u);
}

// A clan with an owner, a plain member and a few stock rows; run with the
// reply cache on and off, since both must answer alike.
class ClanLists : public ::testing::TestWithParam<std::size_t> {
 protected:
  ClanLists() : service([](Config& config) { config.reply_cache_mib = GetParam(); }) {}

  void SetUp() override {
    owner = service.sign_in("owner@example.org", "Owner");
    org = service.create_clan(owner);
    base = "/api/v1/orgs/" + org;
    std::tie(member, member_id) = service.add_member(owner, org, "member@example.org");
    for (int quality = 0; quality < 30; ++quality) add(quality);
  }

  void add(int quality) {
    auto reply = service.add_clan_copper(owner, org, quality);
    ASSERT_EQ(reply.status, 200) << reply.raw;
  }

  std::int64_t revision() {
    return std::stoll(service.query("SELECT revision FROM orgs WHERE id = " + org));
  }

  RawReply read(const std::string& path, const std::string& token, const std::string& fields = "") {
    RawConnection connection(service.port());
    connection.send("GET " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                    "\r\n" + fields + "\r\n");
    auto reply = connection.read_reply(std::chrono::seconds(5));
    EXPECT_TRUE(reply);
    return reply.value_or(RawReply{});
  }

  ServiceHarness service;
  std::string owner, org, base, member, member_id;
};

INSTANTIATE_TEST_SUITE_P(CacheOnAndOff, ClanLists, ::testing::Values(64u, 0u),
                         [](const auto& info) { return info.param ? "Cached" : "Uncached"; });

TEST_P(ClanLists, EachCallerHasTagsOfTheirOwn) {
  const std::string stock = base + "/stock";
  auto owners = read(stock, owner);
  auto members = read(stock, member);
  ASSERT_EQ(owners.status, 200);
  ASSERT_EQ(members.status, 200);
  EXPECT_EQ(members.body, owners.body);
  EXPECT_NE(members.headers["etag"], owners.headers["etag"]);

  EXPECT_EQ(read(stock, owner, "If-None-Match: " + owners.headers["etag"] + "\r\n").status, 304);
  // The owner's tag means nothing to the member: the full list, with the member's own tag.
  auto crossed = read(stock, member, "If-None-Match: " + owners.headers["etag"] + "\r\n");
  EXPECT_EQ(crossed.status, 200);
  EXPECT_EQ(crossed.body, owners.body);
  EXPECT_EQ(crossed.headers["etag"], members.headers["etag"]);

  // A platform administrator outside the clan reads it under tags of their own.
  std::string admin = service.sign_in(ServiceHarness::kAdminEmail);
  auto admins = read(stock, admin, "If-None-Match: " + owners.headers["etag"] + "\r\n");
  EXPECT_EQ(admins.status, 200);
  EXPECT_EQ(admins.body, owners.body);
}

TEST_P(ClanLists, AMemberWhoLeavesIsRefusedNotServedWhatWasKept) {
  const std::string stock = base + "/stock";
  auto kept = read(stock, member, "Accept-Encoding: gzip\r\n");
  ASSERT_EQ(kept.status, 200);
  ASSERT_EQ(read(stock, member, "If-None-Match: " + kept.headers["etag"] + "\r\n").status, 304);

  ASSERT_EQ(service.action(base + "/members/" + member_id + "/reject", owner).status, 204);
  for (const std::string& fields : std::vector<std::string>{
           "", "Accept-Encoding: gzip\r\n", "If-None-Match: " + kept.headers["etag"] + "\r\n"}) {
    SCOPED_TRACE(fields);
    auto refused = read(stock, member, fields);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body.find("\"stock\""), std::string::npos);
  }
}

TEST_P(ClanLists, RightsTakenAwayAreCheckedBeforeAnyTagOrKeptReply) {
  // Another clan's owner who learnt a member's tag gets nothing from it.
  const std::string members = base + "/members";
  auto kept = read(members, member);
  ASSERT_EQ(kept.status, 200);
  std::string stranger = service.sign_in("stranger@example.org");
  service.create_clan(stranger, "Elsewhere");
  EXPECT_EQ(read(members, stranger, "If-None-Match: " + kept.headers["etag"] + "\r\n").status, 403);
  EXPECT_EQ(read(members, stranger, "If-None-Match: *\r\n").status, 403);
  EXPECT_EQ(read("/api/v1/orgs/999999/members", member, "If-None-Match: *\r\n").status, 404);
}

TEST_P(ClanLists, AChangeMadeByAnotherProcessIsSeenAtOnce) {
  const std::string stock = base + "/stock";
  auto before = read(stock, owner, "Accept-Encoding: gzip\r\n");
  ASSERT_EQ(before.status, 200);
  // Another service process on the same database, as far as this one can tell.
  service.sql("UPDATE stock SET scu = 11.5 WHERE org_id = " + org + " AND quality = 7");
  auto after = read(stock, owner, "If-None-Match: " + before.headers["etag"] + "\r\n");
  ASSERT_EQ(after.status, 200);
  EXPECT_NE(after.body.find("\"scu\":11.5"), std::string::npos);
  EXPECT_NE(read(stock, owner, "Accept-Encoding: gzip\r\n").headers["etag"],
            before.headers["etag"]);
}

TEST_P(ClanLists, WritesOutsideTheClanRoutesRaiseTheRevisionToo) {
  // Joining: the request shows in the member list at once.
  std::int64_t at = revision();
  std::string joiner = service.sign_in("joiner@example.org", "Joiner");
  EXPECT_EQ(revision(), at) << "signing in alone changes no clan";
  ASSERT_EQ(
      service.post("/api/v1/orgs/join", joiner, {{"code", service.join_code(owner, org)}}).status,
      204);
  EXPECT_GT(revision(), at);

  // A new name given at sign-in shows in every clan the member belongs to.
  std::string other_org = service.create_clan(service.sign_in("other@example.org"), "Other");
  auto other_revision = [&] {
    return std::stoll(service.query("SELECT revision FROM orgs WHERE id = " + other_org));
  };
  service.add_member(service.sign_in("other@example.org"), other_org, "member@example.org");
  auto listed = read(base + "/members", owner);
  at = revision();
  std::int64_t other_at = other_revision();
  service.sign_in("member@example.org", "Renamed Member");
  EXPECT_GT(revision(), at);
  EXPECT_GT(other_revision(), other_at);
  auto renamed =
      read(base + "/members", owner, "If-None-Match: " + listed.headers["etag"] + "\r\n");
  EXPECT_EQ(renamed.status, 200);
  EXPECT_NE(renamed.body.find("Renamed Member"), std::string::npos);
  at = revision();
  service.sign_in("member@example.org", "Renamed Member");
  EXPECT_EQ(revision(), at) << "the same name again changes nothing";
}

TEST_P(ClanLists, SharedListsFollowTheSeedData) {
  const std::string materials = "/api/v1/catalog/materials";
  auto first = read(materials, owner);
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(read(materials, owner, "If-None-Match: " + first.headers["etag"] + "\r\n").status, 304);
  // Clan writes leave them alone.
  add(500);
  EXPECT_EQ(read(materials, owner, "If-None-Match: " + first.headers["etag"] + "\r\n").status, 304);
  // New seed data replaces them.
  service.sql("UPDATE catalog_items SET name = 'Copper Ore' WHERE name = 'Copper'");
  service.sql("UPDATE meta SET value = 'next' WHERE key = 'seed_version'");
  auto reseeded = read(materials, owner, "If-None-Match: " + first.headers["etag"] + "\r\n");
  EXPECT_EQ(reseeded.status, 200);
  EXPECT_NE(reseeded.body.find("Copper Ore"), std::string::npos);
}

}  // namespace
}  // namespace tallyhold::testing
