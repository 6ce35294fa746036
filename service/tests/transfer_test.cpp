/*
 * Exercises a clan's stock transfers through the service's HTTP interface, from proposal to
 * settlement. A test seeds stock, posts a proposal, settles it with accept or reject under a
 * chosen sign-in token, then compares the reply status, the transfer's own status and the stock
 * rows. Refusals are also checked against a snapshot taken just before the attempt, so a partial
 * write shows up as a difference. The fixture's sign-ins, ids and base path come from SetUp, and
 * its helpers depend on them. Some tests edit the database directly to reach states that the
 * endpoints used here do not leave behind.
 */
#include <gtest/gtest.h>

#include "service_harness.hpp"

namespace tallyhold::testing {
namespace {

// GoogleTest builds a new fixture object for each test, so the harness and the ids are not carried
// over from one test to the next.
class TransferTest : public ::testing::Test {
 protected:
  // The order matters: the owner's token creates the clan, the clan id completes the base path and
  // lets members be added, and the material ids must be set before put_stock, which compares
  // against hadanite.
  void SetUp() override {
    owner = service.sign_in("owner@example.org");
    org = service.create_clan(owner);
    base = "/api/v1/orgs/" + org;
    // The first value is the token that authenticates requests, the second the membership id that
    // goes into bodies as toOwnerMembershipId or ownerMembershipId. Mixing them up would sign a
    // request with an id.
    std::tie(pilot, pilot_id) = service.add_member(owner, org, "pilot@example.org");
    // The extra "tesoro" argument is the one thing that sets this member apart from the pilot. The
    // tests expect it to be enough to settle transfers on the clan's side.
    std::tie(treasury, treasury_id) =
        service.add_member(owner, org, "treasury@example.org", {"tesoro"});
    copper = service.material_id("Copper");
    hadanite = service.material_id("Hadanite");
  }

  // Writes one stock row in the unit its material uses: copper with amount 10 is sent as quantity
  // 0, scu 10 and cscu 1000, while hadanite with amount 5 is sent as quantity 5 with no SCU
  // fields. It returns void because ASSERT_EQ needs that, and a failed assertion leaves this
  // helper without ending the calling test.
  void put_stock(const json& owner_fields, const std::string& item, int quality, double amount,
                 const std::string& place = "Area18") {
    json write = {{"catalogItemId", item}, {"quality", quality}, {"locationName", place}};
    // The owner fields are merged in last, so the same helper serves clan rows and member rows; a
    // key present in both would take the caller's value.
    write.update(owner_fields);
    if (item == hadanite) {
      write["quantity"] = amount;
    } else {
      write["quantity"] = 0;
      write["scu"] = amount;
      write["cscu"] = amount * 100;
    }
    // The owner's token is used even when the row belongs to another member.
    ASSERT_EQ(service.post(base + "/stock", owner, write).status, 200);
  }

  // Uses EXPECT_EQ because this function returns a value, which rules out ASSERT_EQ. After a
  // failed proposal the test goes on, with an empty id if the reply has none, and the printed raw
  // reply tells why.
  std::string propose(const std::string& token, const json& body) {
    auto reply = service.post(base + "/transfers", token, body);
    EXPECT_EQ(reply.status, 201) << reply.raw;
    return reply.body.value("id", "");
  }

  // Stock rows as "owner|item|quality|place|amount" lines, sorted.
  std::vector<std::string> holdings() {
    std::vector<std::string> lines;
    // The reply is kept in a named variable because the loop runs over a reference into its body;
    // looping straight over a temporary reply would leave that reference dangling.
    auto row_reply = service.get(base + "/stock", owner);
    for (const auto& row : row_reply.body["stock"]) {
      // Clan rows have no member to name, so the email is read just for the others;
      // get<std::string>() throws when the value is not a string.
      std::string who = row["owner_type"] == "org" ? "org" : row["owner_email"].get<std::string>();
      // Gems are counted in quantity and other materials in SCU, so the last part of a line is
      // always in the row's own unit.
      json amount = row["material_type"] == "mineria_gema" ? row["quantity"] : row["scu"];
      // Numbers are written with dump(), so the comparison is textual: a whole amount must arrive
      // as 6, since a floating 6.0 would be printed as "6.0" and not match.
      lines.push_back(who + "|" + row["item_name"].get<std::string>() + "|" +
                      row["quality"].dump() + "|" + row["location_name"].get<std::string>() + "|" +
                      amount.dump());
    }
    // Sorting makes the result independent of the order the service lists rows in. Expected
    // vectors must therefore be written in sorted order, for instance with "org|..." before
    // "pilot@...".
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // Looks a transfer up in the owner's list and returns a copy of it, or JSON null when the id is
  // absent. Indexing that null by a key yields null again, so a missing transfer fails the status
  // comparison instead of throwing.
  json transfer(const std::string& id) {
    auto t_reply = service.get(base + "/transfers", owner);
    for (const auto& t : t_reply.body["transfers"]) {
      if (t["id"] == id) return t;
    }
    return nullptr;
  }

  const json kOrg = {{"ownerType", "org"}};
  ServiceHarness service;
  std::string owner, org, base, pilot, pilot_id, treasury, treasury_id, copper, hadanite;
};

// Follows one transfer from start to end: 4 of the clan's 10 SCU leave Area18, so the clan keeps 6
// there and the pilot gets a row of 4 at Lorville.
TEST_F(TransferTest, AcceptingMovesStockToTheRecipient) {
  put_stock(kOrg, copper, 500, 10);
  // The destination is sent with spaces around it and is expected back as "Lorville", both in the
  // listing and in the recipient's stock row.
  std::string id = propose(owner, {{"catalogItemId", copper},
                                   {"fromOwnerType", "org"},
                                   {"toOwnerType", "user"},
                                   {"toOwnerMembershipId", pilot_id},
                                   {"scu", 4},
                                   {"quality", 500},
                                   {"toLocationName", " Lorville "}});
  auto listed = transfer(id);
  EXPECT_EQ(listed["item_name"], "Copper");
  EXPECT_EQ(listed["from_owner_type"], "org");
  // The clan's side has no member behind it, so its email is null; quantity is null further down
  // because copper is measured in SCU.
  EXPECT_TRUE(listed["from_email"].is_null());
  EXPECT_EQ(listed["to_owner_type"], "user");
  EXPECT_EQ(listed["to_email"], "pilot@example.org");
  EXPECT_EQ(listed["to_location"], "Lorville");
  EXPECT_TRUE(listed["quantity"].is_null());
  EXPECT_EQ(listed["scu"], 4);
  EXPECT_EQ(listed["status"], "proposed");

  auto accepted = service.action(base + "/transfers/" + id + "/accept", treasury);
  EXPECT_EQ(accepted.status, 204);
  EXPECT_EQ(holdings(), (std::vector<std::string>{"org|Copper|500|Area18|6",
                                                  "pilot@example.org|Copper|500|Lorville|4"}));
  EXPECT_EQ(transfer(id)["status"], "accepted");
  // cSCU follows the SCU amount on both sides.
  auto row_reply = service.get(base + "/stock", owner);
  for (const auto& row : row_reply.body["stock"]) {
    // The two rows give 600 for 6 SCU and 400 for 4 SCU. The comparison allows for floating-point
    // rounding in the multiplication.
    EXPECT_DOUBLE_EQ(row["cscu"].get<double>(), row["scu"].get<double>() * 100);
  }
}

// Covers taking stock across several rows and the defaults for a proposal that names neither
// quality nor destination. The 3 gems come out of 5 and leave 2.
TEST_F(TransferTest, GemsMoveInUnitsAndRowsEmptyInOrder) {
  put_stock(kOrg, hadanite, 0, 5);
  std::string gems = propose(owner, {{"catalogItemId", hadanite},
                                     {"fromOwnerType", "org"},
                                     {"toOwnerType", "user"},
                                     {"toOwnerMembershipId", pilot_id},
                                     {"quantity", 3}});
  ASSERT_EQ(service.action(base + "/transfers/" + gems + "/accept", treasury).status, 204);

  put_stock(kOrg, copper, 500, 3, "Lorville");
  put_stock(kOrg, copper, 600, 2, "Orison");
  // With no quality named, 4 SCU may come from both rows: the 3 of quality 500 go first, then 1 of
  // the 2 of quality 600. Each part keeps its own quality and place, so the pilot ends with two
  // copper rows, and the emptied clan row is no longer listed.
  std::string ore = propose(owner, {{"catalogItemId", copper},
                                    {"fromOwnerType", "org"},
                                    {"toOwnerType", "user"},
                                    {"toOwnerMembershipId", pilot_id},
                                    {"scu", 4}});
  ASSERT_EQ(service.action(base + "/transfers/" + ore + "/accept", treasury).status, 204);
  EXPECT_EQ(holdings(), (std::vector<std::string>{
                            "org|Copper|600|Orison|1",
                            "org|Hadanite|0|Area18|2",
                            "pilot@example.org|Copper|500|Lorville|3",
                            "pilot@example.org|Copper|600|Orison|1",
                            "pilot@example.org|Hadanite|0|Area18|3",
                        }));
}

// The clan holds 3 + 2 = 5 SCU. The cases ask for 5.5 in total, for 3 where quality 600 has just
// 2, and for a quality with no row at all. The proposals themselves are accepted, so the shortage
// is detected on acceptance.
TEST_F(TransferTest, ShortStockIsRefusedAndChangesNothing) {
  put_stock(kOrg, copper, 500, 3);
  put_stock(kOrg, copper, 600, 2);
  // The pilot's own 50 SCU would cover the 5.5 if rows of other owners were counted, so this row
  // shows that the source owner is respected.
  put_stock({{"ownerType", "user"}, {"ownerMembershipId", pilot_id}}, copper, 500, 50);
  struct Case {
    std::string name;
    json proposal;
  };
  const std::vector<Case> cases = {
      {"more than all rows", {{"scu", 5.5}}},
      {"more than the named quality", {{"scu", 3}, {"quality", 600}}},
      {"a quality the clan does not hold", {{"scu", 1}, {"quality", 999}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json body = {{"catalogItemId", copper},
                 {"fromOwnerType", "org"},
                 {"toOwnerType", "user"},
                 {"toOwnerMembershipId", pilot_id}};
    body.update(c.proposal);
    std::string id = propose(owner, body);
    // Taken after the proposal, which is itself a write; taken earlier, it would differ even when
    // the refusal changes nothing.
    std::string before = service.snapshot();
    auto reply = service.action(base + "/transfers/" + id + "/accept", treasury);
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.body, json({{"error", "insufficient_stock"}}));
    EXPECT_EQ(service.snapshot(), before);
    EXPECT_EQ(transfer(id)["status"], "proposed");
  }
}

// The clan has no stock row for the cooler, yet accepting succeeds: for such an item no stock is
// looked for and none is created.
TEST_F(TransferTest, ItemsThatAreNotMaterialsOnlyChangeStatus) {
  put_stock(kOrg, copper, 500, 3);
  auto before = holdings();
  std::string id = propose(owner, {{"catalogItemId", service.catalog_id("Bracer Cooler")},
                                   {"fromOwnerType", "org"},
                                   {"toOwnerType", "user"},
                                   {"toOwnerMembershipId", pilot_id},
                                   {"quantity", 1}});
  ASSERT_EQ(service.action(base + "/transfers/" + id + "/accept", treasury).status, 204);
  EXPECT_EQ(transfer(id)["status"], "accepted");
  EXPECT_EQ(holdings(), before);
}

// Tries accept and reject for a table of people against each combination of sides. A permitted
// attempt answers 204 and settles the transfer, a refused one answers 403 and leaves it proposed.
TEST_F(TransferTest, WhoMaySettleDependsOnTheSides) {
  auto [other, other_id] = service.add_member(owner, org, "other@example.org");
  auto [boss, boss_id] = service.add_member(owner, org, "boss@example.org", {}, "encargado");
  // The admin is signed in but never added to this clan, and is still expected to settle the
  // clan-side transfers, though not one between two members.
  std::string admin = service.sign_in(ServiceHarness::kAdminEmail);
  // A cooler needs no stock to be proposed or accepted, so the outcome depends on permissions
  // alone and the loop can settle many transfers without seeding anything.
  const json item = {{"catalogItemId", service.catalog_id("Bracer Cooler")}, {"quantity", 1}};

  struct Case {
    std::string name;
    json sides;
    std::string proposer;
    std::vector<std::pair<std::string, bool>> actors;  // who tries, allowed
  };
  // The receiving member settles only goods that come from another member;
  // goods leaving or entering the clan's stock need the clan-side right,
  // also when its holder proposed the transfer. A proposer withdrawing their
  // own proposal cancels it instead (below).
  const std::vector<Case> cases = {
      {"clan to member",
       {{"fromOwnerType", "org"}, {"toOwnerType", "user"}, {"toOwnerMembershipId", pilot_id}},
       "owner",
       {{"other", false}, {"pilot", false}, {"treasury", true}, {"boss", true}, {"admin", true}}},
      {"clan to the member who proposed it",
       {{"fromOwnerType", "org"}, {"toOwnerType", "user"}, {"toOwnerMembershipId", pilot_id}},
       "pilot",
       {{"pilot", false}, {"other", false}, {"treasury", true}, {"owner", true}}},
      {"clan to Treasury, proposed by Treasury",
       {{"fromOwnerType", "org"}, {"toOwnerType", "user"}, {"toOwnerMembershipId", treasury_id}},
       "treasury",
       {{"treasury", true}, {"pilot", false}, {"other", false}}},
      {"member to member",
       {{"fromOwnerType", "user"}, {"toOwnerType", "user"}, {"toOwnerMembershipId", pilot_id}},
       "other",
       {{"treasury", false}, {"boss", false}, {"admin", false}, {"owner", false}, {"pilot", true}}},
      {"member to clan",
       {{"fromOwnerType", "user"}, {"toOwnerType", "org"}},
       "pilot",
       {{"other", false}, {"treasury", true}, {"owner", true}, {"admin", true}}},
  };
  // The table names people by these keys. A name missing here would make operator[] insert an
  // empty token instead of reporting the mistake.
  std::map<std::string, std::string> tokens = {{"owner", owner}, {"pilot", pilot},
                                               {"other", other}, {"treasury", treasury},
                                               {"boss", boss},   {"admin", admin}};
  for (const auto& c : cases) {
    for (const auto& [who, allowed] : c.actors) {
      // The loop variable is a std::string on purpose: with the plain const char* of the list, the
      // comparisons with "reject" and "accept" below would compare pointers, not text.
      for (const std::string verb : {"accept", "reject"}) {
        SCOPED_TRACE(c.name + ": " + who + " " + verb);
        json body = item;
        body.update(c.sides);
        // Every attempt gets its own proposal, because a settled transfer cannot be settled again
        // and would answer 409 whoever tries.
        std::string id = propose(tokens[c.proposer], body);
        auto reply = service.action(base + "/transfers/" + id + "/" + verb, tokens[who]);
        // This comes before the allowed flag is looked at, since withdrawing does not depend on
        // it: the pilot who proposed a clan transfer is marked false, yet their reject answers 204
        // and gives "cancelled", not "rejected".
        if (verb == "reject" && who == c.proposer) {
          EXPECT_EQ(reply.status, 204);
          EXPECT_EQ(transfer(id)["status"], "cancelled");
          continue;
        }
        EXPECT_EQ(reply.status, allowed ? 204 : 403);
        EXPECT_EQ(transfer(id)["status"], !allowed           ? "proposed"
                                          : verb == "accept" ? "accepted"
                                                             : "rejected");
      }
    }
  }
}

// A plain member proposes moving the clan's stock to themselves and accepts
// it: refused, nothing moves; Treasury's acceptance then moves it.
TEST_F(TransferTest, APlainMemberCannotTakeTheClansStock) {
  put_stock(kOrg, copper, 500, 10);
  // Proposing is open to the plain member, as propose expects 201; the right is checked when the
  // transfer is settled. The amount is the clan's whole row, so any movement would be plain to
  // see.
  std::string id = propose(pilot, {{"catalogItemId", copper},
                                   {"fromOwnerType", "org"},
                                   {"toOwnerType", "user"},
                                   {"toOwnerMembershipId", pilot_id},
                                   {"scu", 10},
                                   {"quality", 500}});
  std::string before = service.snapshot();
  auto refused = service.action(base + "/transfers/" + id + "/accept", pilot);
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(refused.body["error"].is_string());
  EXPECT_EQ(service.snapshot(), before);
  EXPECT_EQ(transfer(id)["status"], "proposed");
  EXPECT_EQ(holdings(), std::vector<std::string>{"org|Copper|500|Area18|10"});

  ASSERT_EQ(service.action(base + "/transfers/" + id + "/accept", treasury).status, 204);
  EXPECT_EQ(transfer(id)["status"], "accepted");
  // No destination was named, so the row keeps Area18, and the clan's emptied row is gone from the
  // list.
  EXPECT_EQ(holdings(), std::vector<std::string>{"pilot@example.org|Copper|500|Area18|10"});
}

// A proposal from a member offers the proposer's own stock: a manager cannot
// offer another member's entry as their own, nor anyone stock they lack.
TEST_F(TransferTest, AMembersProposalNeedsStockOfTheirOwn) {
  const json pilot_owns = {{"ownerType", "user"}, {"ownerMembershipId", pilot_id}};
  put_stock(pilot_owns, copper, 500, 5);
  // Builds the body of a proposal from a member to the clan. The offering member is not named in
  // it, so who offers follows from the token that posts it.
  auto from_member = [&](const std::string& item, json amounts) {
    json body = {{"catalogItemId", item}, {"fromOwnerType", "user"}, {"toOwnerType", "org"}};
    body.update(amounts);
    return body;
  };
  struct Case {
    std::string name;
    std::string token;
    json body;
    std::string message;  // empty: accepted
  };
  // The messages are matched as fragments. The part "of quality ..." is expected when the proposal
  // names a quality, and the colon straight after "Hadanite" shows that it is left out otherwise.
  const std::vector<Case> cases = {
      {"a manager offering the pilot's entry", owner,
       from_member(copper, {{"scu", 2}, {"quality", 500}}),
       "you hold no Copper of quality 500: a transfer from a member offers the proposer's own "
       "stock"},
      {"another quality than the one held", pilot,
       from_member(copper, {{"scu", 2}, {"quality", 600}}), "you hold no Copper of quality 600"},
      {"a gem not held", pilot, from_member(hadanite, {{"quantity", 1}}), "you hold no Hadanite:"},
      {"the quality held", pilot, from_member(copper, {{"scu", 2}, {"quality", 500}}), ""},
      {"any quality", pilot, from_member(copper, {{"scu", 2}}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken inside the loop because the last two cases are accepted and do write.
    std::string before = service.snapshot();
    auto reply = service.post(base + "/transfers", c.token, c.body);
    if (c.message.empty()) {
      EXPECT_EQ(reply.status, 201) << reply.raw;
      continue;
    }
    EXPECT_EQ(reply.status, 409);
    // Indexing a reply that is not an object with "error" could throw, so the test stops here with
    // a clear failure instead.
    ASSERT_TRUE(reply.body.is_object());
    EXPECT_NE(reply.body["error"].get<std::string>().find(c.message), std::string::npos)
        << reply.raw;
    EXPECT_EQ(service.snapshot(), before);
  }
}

// A row kept only in cSCU (as older entries may be) is counted as cSCU / 100
// when stock is taken from it, and then holds SCU and cSCU.
TEST_F(TransferTest, RowsKeptOnlyInCscuMoveByTheirCscu) {
  // Posted directly because put_stock would also send scu for copper, and this row should start
  // from its cSCU alone.
  ASSERT_EQ(service
                .post(base + "/stock", owner,
                      {{"catalogItemId", copper},
                       {"ownerType", "org"},
                       {"quantity", 0},
                       {"cscu", 250},
                       {"quality", 500},
                       {"locationName", "Area18"}})
                .status,
            200);
  // Clears whatever SCU value was stored with the row. The update has no WHERE clause, so it must
  // run while this is the sole row and before the transfer creates another.
  service.sql("UPDATE stock SET scu = NULL");
  json proposal = {{"catalogItemId", copper},
                   {"fromOwnerType", "org"},
                   {"toOwnerType", "user"},
                   {"toOwnerMembershipId", pilot_id},
                   {"scu", 1.5},
                   {"quality", 500}};
  // The row counts as 250 / 100 = 2.5 SCU. Taking 1.5 leaves 1 SCU and 100 cSCU with the clan, and
  // the pilot receives 1.5 SCU and 150 cSCU.
  std::string id = propose(owner, proposal);
  ASSERT_EQ(service.action(base + "/transfers/" + id + "/accept", treasury).status, 204);

  // auto makes a copy of the array here, so it outlives the temporary reply it was read from.
  auto rows = service.get(base + "/stock", owner).body["stock"];
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.dump());
    if (row["owner_type"] == "org") {
      EXPECT_EQ(row["scu"], 1);
      EXPECT_EQ(row["cscu"], 100);
    } else {
      EXPECT_DOUBLE_EQ(row["scu"].get<double>(), 1.5);
      EXPECT_DOUBLE_EQ(row["cscu"].get<double>(), 150);
    }
  }
  // The same proposal again asks for 1.5 SCU where 1 is left: it can be made but not accepted,
  // which shows that the rewritten row is what counts from now on.
  std::string again = propose(owner, proposal);
  auto short_stock = service.action(base + "/transfers/" + again + "/accept", treasury);
  EXPECT_EQ(short_stock.status, 409);
  EXPECT_EQ(short_stock.body, json({{"error", "insufficient_stock"}}));
}

// A cancelled and an accepted transfer are both final: either verb then answers 409, even for the
// owner, who could otherwise settle goods entering the clan's stock.
TEST_F(TransferTest, ProposerCancelsAndSettledTransfersStaySettled) {
  const json body = {{"catalogItemId", service.catalog_id("Bracer Cooler")},
                     {"fromOwnerType", "user"},
                     {"toOwnerType", "org"},
                     {"quantity", 2}};
  std::string mine = propose(pilot, body);
  ASSERT_EQ(service.action(base + "/transfers/" + mine + "/reject", pilot).status, 204);
  EXPECT_EQ(transfer(mine)["status"], "cancelled");
  EXPECT_EQ(transfer(mine)["from_email"], "pilot@example.org");

  std::string done = propose(pilot, body);
  ASSERT_EQ(service.action(base + "/transfers/" + done + "/accept", treasury).status, 204);
  for (const auto& id : {mine, done}) {
    for (const std::string verb : {"accept", "reject"}) {
      SCOPED_TRACE(id + " " + verb);
      EXPECT_EQ(service.action(base + "/transfers/" + id + "/" + verb, owner).status, 409);
    }
  }
  // An id that matches no transfer answers 404, which keeps it apart from the 409 of one that is
  // already settled.
  EXPECT_EQ(service.action(base + "/transfers/999/accept", owner).status, 404);
}

// Removing a member cancels every open proposal they offer, receive or made,
// in the same write: nobody can settle them afterwards, so the former
// member's stock stays where it is and nothing goes to them. Settled
// transfers and proposals between others are left alone.
TEST_F(TransferTest, EndingAMembershipCancelsItsOpenProposals) {
  auto [other, other_id] = service.add_member(owner, org, "other@example.org");
  put_stock(kOrg, copper, 500, 10);
  put_stock({{"ownerType", "user"}, {"ownerMembershipId", pilot_id}}, copper, 500, 5);
  const std::string cooler = service.catalog_id("Bracer Cooler");
  auto copper_scu = [&](double scu) { return json{{"catalogItemId", copper}, {"scu", scu}}; };
  auto from_to_member = [](const std::string& from, const std::string& id) {
    return json{{"fromOwnerType", from}, {"toOwnerType", "user"}, {"toOwnerMembershipId", id}};
  };
  struct Case {
    std::string name;
    std::string proposer;
    json body;
    // Using someone who had the right makes the later 409 meaningful: it comes from the cancelled
    // status and not from a missing permission.
    std::string settler;  // who could accept it before the removal
    std::string status_after;
  };
  // The pilot offers the goods in the first two cases, receives them in the third and is merely
  // the proposer in the fourth. The fifth does not involve the pilot and must stay open.
  const std::vector<Case> cases = {
      {"the pilot offers their stock to the clan", "pilot",
       json{{"fromOwnerType", "user"}, {"toOwnerType", "org"}}, "treasury", "cancelled"},
      {"the pilot offers their stock to a member", "pilot", from_to_member("user", other_id),
       "other", "cancelled"},
      {"the clan offers stock to the pilot", "owner", from_to_member("org", pilot_id), "treasury",
       "cancelled"},
      {"the pilot proposed moving the clan's stock to a member", "pilot",
       from_to_member("org", other_id), "treasury", "cancelled"},
      {"the clan offers stock to another member", "owner", from_to_member("org", other_id),
       "treasury", "proposed"},
  };
  std::map<std::string, std::string> tokens = {
      {"owner", owner}, {"pilot", pilot}, {"other", other}, {"treasury", treasury}};
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    // Each proposal moves 1 SCU, well within the clan's 10 and the pilot's 5, so a refusal after
    // the removal cannot be caused by short stock.
    json body = copper_scu(1);
    body.update(c.body);
    ids.push_back(propose(tokens[c.proposer], body));
  }
  // Settled before the removal: stays as it was.
  json settled_body = {{"catalogItemId", cooler},
                       {"quantity", 1},
                       {"fromOwnerType", "user"},
                       {"toOwnerType", "org"}};
  std::string settled = propose(pilot, settled_body);
  ASSERT_EQ(service.action(base + "/transfers/" + settled + "/accept", treasury).status, 204);

  ASSERT_EQ(service.action(base + "/members/" + pilot_id + "/reject", owner).status, 204);
  EXPECT_EQ(transfer(settled)["status"], "accepted");
  // Taken after the removal, which writes the cancellations; from here on the refused attempts
  // must change nothing.
  std::string before = service.snapshot();
  // ids was filled in the order of cases, so the same index gives a case and its transfer.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(transfer(ids[i])["status"], c.status_after);
    // The proposal that is still open is not tried, because accepting it would succeed, move stock
    // and break the comparisons after the loop.
    if (c.status_after != "cancelled") continue;
    for (const std::string verb : {"accept", "reject"}) {
      EXPECT_EQ(
          service.action(base + "/transfers/" + ids[i] + "/" + verb, tokens[c.settler]).status,
          409);
    }
  }
  EXPECT_EQ(service.snapshot(), before);
  // The former member's row is still listed under their email with its 5 SCU.
  EXPECT_EQ(holdings(), (std::vector<std::string>{"org|Copper|500|Area18|10",
                                                  "pilot@example.org|Copper|500|Area18|5"}));
}

// Proposals left open by a membership that ended before open proposals were
// cancelled with it: accepting one is refused while its source or its
// receiving member is no longer active, and nothing moves.
TEST_F(TransferTest, AcceptingNeedsBothMemberSidesStillActive) {
  put_stock(kOrg, copper, 500, 10);
  put_stock({{"ownerType", "user"}, {"ownerMembershipId", pilot_id}}, copper, 500, 5);
  struct Case {
    std::string name;
    std::string proposer;
    json sides;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"from the member",
       "pilot",
       {{"fromOwnerType", "user"}, {"toOwnerType", "org"}},
       "the member offering these goods is no longer a member of this clan"},
      {"to the member",
       "owner",
       {{"fromOwnerType", "org"}, {"toOwnerType", "user"}, {"toOwnerMembershipId", pilot_id}},
       "the recipient is no longer a member of this clan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json body = {{"catalogItemId", copper}, {"scu", 2}};
    body.update(c.sides);
    std::string id = propose(c.proposer == "pilot" ? pilot : owner, body);
    for (const std::string status : {"removed", "pending"}) {
      SCOPED_TRACE(status);
      // The status is set in the database because removing the member through the endpoint would
      // cancel the proposal and leave nothing to accept. "pending" is tried as well as "removed"
      // to show that a membership has to be active, not merely present.
      service.sql("UPDATE memberships SET status = '" + status + "' WHERE id = " + pilot_id);
      std::string before = service.snapshot();
      auto reply = service.action(base + "/transfers/" + id + "/accept", treasury);
      EXPECT_EQ(reply.status, 409);
      EXPECT_EQ(reply.body, json({{"error", c.message}}));
      EXPECT_EQ(service.snapshot(), before);
    }
    // The next case proposes a transfer to the pilot, which needs an active membership again. The
    // check that follows shows that the refused attempts left the proposal open.
    service.sql("UPDATE memberships SET status = 'active' WHERE id = " + pilot_id);
    EXPECT_EQ(transfer(id)["status"], "proposed");
  }
  EXPECT_EQ(holdings(), (std::vector<std::string>{"org|Copper|500|Area18|10",
                                                  "pilot@example.org|Copper|500|Area18|5"}));
}

TEST_F(TransferTest, BadProposalsNameTheFieldAndWriteNothing) {
  // Gives a real membership id that belongs to another clan, to show that a recipient has to be in
  // this one and not just exist.
  std::string outsider_owner = service.sign_in("far@example.org");
  std::string outsider_id =
      service.membership_id(outsider_owner, service.create_clan(outsider_owner, "Far"));
  const json to_pilot = {
      {"fromOwnerType", "org"}, {"toOwnerType", "user"}, {"toOwnerMembershipId", pilot_id}};
  struct Case {
    std::string field;
    json body;
  };
  // Starts from a valid proposal of 1 SCU of copper to the pilot and applies the changes of one
  // case. A null removes the key instead of sending null: {"scu", nullptr} with {"quantity", 3}
  // leaves copper with a quantity and no scu, and the error must name scu.
  auto with = [&](json extra) {
    json body = {{"catalogItemId", copper}, {"scu", 1}};
    body.update(to_pilot);
    for (auto& [key, value] : extra.items()) {
      if (value.is_null()) {
        body.erase(key);
      } else {
        body[key] = value;
      }
    }
    return body;
  };
  // Each case breaks the valid body in one respect, so the field named in the error can be told in
  // advance. When both sides are the clan, toOwnerType is the one named; a gem must have a
  // quantity, and 2.5 is refused.
  const std::vector<Case> cases = {
      {"catalogItemId", with({{"catalogItemId", "424242"}})},
      {"catalogItemId", with({{"catalogItemId", nullptr}})},
      {"fromOwnerType", with({{"fromOwnerType", "bank"}})},
      {"toOwnerType", with({{"toOwnerType", nullptr}})},
      {"toOwnerMembershipId", with({{"toOwnerMembershipId", nullptr}})},
      {"toOwnerMembershipId", with({{"toOwnerMembershipId", outsider_id}})},
      {"toOwnerType",
       with({{"toOwnerType", "org"}, {"toOwnerMembershipId", nullptr}, {"fromOwnerType", "org"}})},
      {"scu", with({{"scu", nullptr}, {"quantity", 3}})},
      {"scu", with({{"scu", -2}})},
      {"quantity", with({{"catalogItemId", hadanite}, {"scu", nullptr}})},
      {"quantity", with({{"catalogItemId", hadanite}, {"scu", nullptr}, {"quantity", 2.5}})},
      {"quality", with({{"quality", 1001}})},
      {"toLocationName", with({{"toLocationName", std::string(300, 'x')}})},
  };
  // One snapshot serves all the cases, since none of them may write anything.
  std::string before = service.snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto reply = service.post(base + "/transfers", owner, c.body);
    EXPECT_EQ(reply.status, 400);
    ASSERT_TRUE(reply.body.is_object());
    EXPECT_NE(reply.body["error"].get<std::string>().find(c.field), std::string::npos) << reply.raw;
  }
  EXPECT_EQ(service.snapshot(), before);
}

// Amounts are kept to a millionth: a proposal holds the amount it will move,
// and one that rounds to nothing is refused.
TEST_F(TransferTest, AmountsAreKeptToAMillionth) {
  put_stock(kOrg, copper, 500, 10);
  // This row takes no part in the transfer and must still read 10 at the end.
  put_stock(kOrg, hadanite, 0, 10);
  json body = {{"catalogItemId", copper},
               {"fromOwnerType", "org"},
               {"toOwnerType", "user"},
               {"toOwnerMembershipId", pilot_id}};
  std::string before = service.snapshot();
  // Both amounts are above zero but come to 0 at six decimals, so a check for a positive amount
  // made before rounding would let them through. The second is also below the normal range of a
  // double.
  for (double scu : {0.0000004, 1e-320}) {
    body["scu"] = scu;
    SCOPED_TRACE(body.dump());
    auto reply = service.post(base + "/transfers", owner, body);
    EXPECT_EQ(reply.status, 400);
    ASSERT_TRUE(reply.body.is_object());
    EXPECT_TRUE(reply.body["error"].get<std::string>().starts_with("scu:")) << reply.raw;
  }
  EXPECT_EQ(service.snapshot(), before);

  // Rounds up to 1.000001 at six decimals. The listing shows that figure before acceptance, and
  // the clan is left with 10 - 1.000001 = 8.999999, so both sides use the rounded amount.
  body["scu"] = 1.0000005;
  std::string id = propose(owner, body);
  EXPECT_EQ(transfer(id)["scu"], 1.000001);
  ASSERT_EQ(service.action(base + "/transfers/" + id + "/accept", treasury).status, 204);
  EXPECT_EQ(holdings(),
            (std::vector<std::string>{"org|Copper|500|Area18|8.999999", "org|Hadanite|0|Area18|10",
                                      "pilot@example.org|Copper|500|Area18|1.000001"}));
}

// A transfer that would fill the recipient's entry past the most one entry
// holds is refused and moves nothing.
TEST_F(TransferTest, TheRecipientsEntryStaysUnderTheCap) {
  // The clan has exactly the 1 SCU asked for, so short stock is not the reason for the refusal.
  put_stock(kOrg, copper, 500, 1);
  // Storing 1e9 SCU is accepted, and one more would go past the cap. Quality and place match the
  // clan's row, so the transferred SCU would be added to this entry and not start a new one.
  put_stock({{"ownerType", "user"}, {"ownerMembershipId", pilot_id}}, copper, 500, 1e9);
  std::string id = propose(owner, {{"catalogItemId", copper},
                                   {"fromOwnerType", "org"},
                                   {"toOwnerType", "user"},
                                   {"toOwnerMembershipId", pilot_id},
                                   {"scu", 1}});
  std::string before = service.snapshot();
  auto reply = service.action(base + "/transfers/" + id + "/accept", treasury);
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(service.snapshot(), before);
  EXPECT_EQ(transfer(id)["status"], "proposed");
}

}  // namespace
}  // namespace tallyhold::testing
