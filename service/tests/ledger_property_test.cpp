/*
 * Checks that stock and transfers keep amounts exact, comparing whole millionths as integers so
 * that no tolerance is needed. The fixture talks to the service and turns its rows into totals per
 * item and owner, while the sequence class picks random steps and keeps its own totals. Those
 * totals change just after a reply has the expected status, and are compared with a fresh stock
 * read after each step. The remaining tests cover very small transfers and call the amount
 * conversions directly, without a service.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "domain/amount.hpp"
#include "service_harness.hpp"

// Random sequences of stock additions, edits, deletions and transfer
// proposals, accepts and rejects, checked after every step against a model
// of what each owner must hold of each item, to the millionth. The seed is
// printed on failure; TALLYHOLD_LEDGER_SEED=N runs that sequence again.

namespace tallyhold::testing {
namespace {

using Micros = std::int64_t;
// The same factor serves SCU, cSCU and gem units, so 1 of any of them is 1,000,000.
constexpr Micros kPerUnit = 1'000'000;

// An amount from a reply as whole millionths, read from its shortest decimal
// form; an amount finer than a millionth fails the test.
Micros exact_micros(const json& value) {
  // Null counts as zero, so a field that does not apply to an item can be read like the others.
  if (value.is_null()) return 0;
  if (value.is_number_integer()) return value.get<Micros>() * kPerUnit;
  char text[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double. So
  // 2.5 gives "2.5", then 2 and "500000", which is 2,500,000; multiplying the double instead could
  // bring in a binary rounding error.
  auto end =
      std::to_chars(text, text + sizeof text, value.get<double>(), std::chars_format::fixed).ptr;
  std::string digits(text, end);
  auto point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
  EXPECT_LE(fraction.size(), 6u) << "an amount finer than a millionth: " << digits;
  fraction.resize(6, '0');
  // The sign is taken from the text because the whole part of -0.5 is "-0", which converts to 0
  // and would lose it.
  bool negative = !whole.empty() && whole[0] == '-';
  if (negative) whole.erase(0, 1);
  Micros micros = std::stoll(whole) * kPerUnit + std::stoll(fraction.substr(0, 6));
  return negative ? -micros : micros;
}

// Whole millionths as decimal text with six decimals, e.g. 1234567 -> "1.234567".
std::string decimal(Micros micros, int decimals = 6) {
  Micros scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::string fraction = std::to_string(micros % scale);
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  return std::to_string(micros / scale) + "." + fraction;
}

// a / b rounded half away from zero, for the non-negative amounts used here.
Micros divide_rounded(Micros a, Micros b) { return (2 * a + b) / (2 * b); }

// A gem is counted in whole units and has no SCU. Other items are held in SCU, and the second flag
// tells whether cSCU is shown as well.
struct Material {
  std::string id;
  std::string name;
  bool gem = false;
  bool in_cscu = false;
};

struct OpenTransfer {
  std::string id;
  std::size_t material = 0;
  std::string from, to;  // owner keys: "org" or a membership id
  // Unset when the proposal named no quality, in which case stock of any quality counts towards
  // it.
  std::optional<int> quality;
  Micros amount = 0;
};

// The fixture is shared with Sequence, which drives the service through it.
class LedgerProperty : public ::testing::Test {
 public:
  void SetUp() override {
    owner = service.sign_in("owner@example.org");
    org = service.create_clan(owner);
    base = "/api/v1/orgs/" + org;
    auto [pilot, pilot_id] = service.add_member(owner, org, "pilot@example.org");
    auto [miner, miner_id] = service.add_member(owner, org, "miner@example.org", {"minero"});
    // The clan goes by the key "org" and acts with its owner's token. Positions matter here and in
    // the materials below: a later test takes owner 1 as the pilot and material 0 as copper.
    owners = {"org", pilot_id, miner_id};
    tokens = {{"org", owner}, {pilot_id, pilot}, {miner_id, miner}};
    materials = {{service.material_id("Copper"), "Copper", false, true},
                 {service.material_id("Recycled Material Composite"), "RMC", false, false},
                 {service.material_id("Hadanite"), "Hadanite", true, false}};
  }

  // The field names are passed in because stock entries and the two sides of a transfer name them
  // differently, while the rule is the same: a membership id goes along just for a member.
  static json owner_fields(const std::string& who, const char* type, const char* member) {
    if (who == "org") return {{type, "org"}};
    return {{type, "user"}, {member, who}};
  }

  // The clan's stock, with every row checked against the amount rules.
  json stock() {
    json rows = service.get(base + "/stock", owner).body["stock"];
    for (const auto& row : rows) {
      SCOPED_TRACE(row.dump());
      const Material& material = material_of(row["catalog_item_id"]);
      if (material.gem) {
        EXPECT_TRUE(row["scu"].is_null());
        EXPECT_TRUE(row["cscu"].is_null());
        EXPECT_EQ(exact_micros(row["quantity"]) % kPerUnit, 0);
      } else if (material.in_cscu) {
        // cSCU is always SCU x 100, to the millionth of an SCU.
        EXPECT_EQ(exact_micros(row["cscu"]), exact_micros(row["scu"]) * 100);
      } else {
        EXPECT_TRUE(row["cscu"].is_null());
      }
      // A row that is used up must disappear rather than stay with zero.
      EXPECT_GT(held(row), 0) << "an entry that holds nothing";
    }
    return rows;
  }

  const Material& material_of(const json& id) {
    for (const auto& material : materials) {
      if (material.id == id) return material;
    }
    // Records the failure and still returns a valid reference, so the caller can finish; the run
    // then stops before its next step.
    ADD_FAILURE() << "unexpected item " << id;
    return materials.front();
  }

  Micros held(const json& row) {
    // cSCU is left out because it restates the SCU, and adding it would count the goods twice.
    return exact_micros(material_of(row["catalog_item_id"]).gem ? row["quantity"] : row["scu"]);
  }

  static std::string owner_key(const json& row) {
    return row["owner_type"] == "org" ? "org" : row["owner_membership_id"].get<std::string>();
  }

  // What the stock holds per item and owner.
  std::map<std::pair<std::string, std::string>, Micros> holdings(const json& rows) {
    // Rows that differ in quality or place add up under one key, so the model needn't know which
    // rows the service merges or draws from.
    std::map<std::pair<std::string, std::string>, Micros> totals;
    for (const auto& row : rows)
      totals[{row["catalog_item_id"].get<std::string>(), owner_key(row)}] += held(row);
    return totals;
  }

  ServiceHarness service;
  std::string owner, org, base;
  std::vector<std::string> owners;
  std::map<std::string, std::string> tokens;
  std::vector<Material> materials;
};

// One random sequence against a model of what each owner holds.
class Sequence {
 public:
  // Keeps a reference to the fixture, which must outlive the sequence.
  Sequence(LedgerProperty& test, std::uint64_t seed) : t_(test), random_(seed) {}

  void run(int steps) {
    rows_ = t_.stock();
    // Stops at the first failure, since the model and the service may disagree from then on and
    // later errors would tell nothing new.
    for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      // Out of 20 draws, 6 add, 3 edit, 1 deletes, 5 propose, 3 accept and 2 reject, so stock and
      // open transfers tend to build up.
      std::size_t roll = pick(20);
      if (roll < 6) {
        add();
      } else if (roll < 9) {
        edit();
      } else if (roll < 10) {
        remove();
      } else if (roll < 15) {
        propose();
      } else if (roll < 18) {
        accept();
      } else {
        reject();
      }
      rows_ = t_.stock();
      auto actual = t_.holdings(rows_);
      // Compared in both directions. This loop finds holdings the service lost, skipping zeros
      // since an owner with nothing has no row; the next finds holdings the model doesn't know,
      // where a missing key reads as zero.
      for (auto& [key, amount] : model_) {
        if (amount == 0) continue;
        EXPECT_EQ(actual[key], amount) << "item " << key.first << " owner " << key.second;
      }
      for (auto& [key, amount] : actual) {
        EXPECT_EQ(model_[key], amount) << "item " << key.first << " owner " << key.second;
      }
    }
  }

 private:
  // Takes the remainder of the engine's output, which the standard fixes for a given seed, so the
  // draws repeat. n must not be zero, hence the callers' checks for empty lists.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(random_() % n); }
  const std::string& any_owner() { return t_.owners[pick(t_.owners.size())]; }
  // With just three qualities, entries and transfers often meet on the same one.
  int any_quality() { return std::vector<int>{0, 500, 700}[pick(3)]; }

  // An amount in millionths of the unit and the text that sends it; some
  // texts carry a seventh decimal, which is rounded half away from zero.
  struct Amount {
    Micros micros = 0;
    std::string text;
  };
  // Zero can come up for gems and other items alike; the steps then expect a 400 and leave the
  // model as it was.
  Amount any_amount(bool gem) {
    if (gem) {
      Micros units = static_cast<Micros>(pick(20));
      return {units * kPerUnit, std::to_string(units)};
    }
    Micros micros = 0;
    // Mixes 0 to 19 millionths, amounts below a tenth, whole units up to 19, and, in two cases of
    // five, anything below 50 units.
    switch (pick(5)) {
      case 0:
        micros = static_cast<Micros>(pick(20));
        break;
      case 1:
        micros = static_cast<Micros>(pick(100'000));
        break;
      case 2:
        micros = static_cast<Micros>(pick(20)) * kPerUnit;
        break;
      default:
        micros = static_cast<Micros>(pick(50 * kPerUnit));
        break;
    }
    if (pick(4) != 0) return {micros, decimal(micros)};
    // Adds a random seventh digit: 12 millionths with digit 5 is sent as "0.0000125" and expected
    // to count as 13. The model must hold the rounded value, the text the unrounded one.
    Micros tenths = micros * 10 + static_cast<Micros>(pick(10));
    return {divide_rounded(tenths, 10), decimal(tenths, 7)};
  }

  // The amount fields of a stock entry, sent the ways the interface sends them.
  json amount_fields(const Material& material, const Amount& amount) {
    // Gems are sent as a JSON integer in the quantity; other items send quantity 0 beside their
    // SCU or cSCU.
    if (material.gem) return {{"quantity", std::stoll(amount.text)}};
    json fields = {{"quantity", 0}};
    double scu = std::stod(amount.text);
    if (!material.in_cscu) {
      fields["scu"] = scu;
      return fields;
    }
    Micros m = amount.micros;
    switch (pick(4)) {
      case 0:
        fields["scu"] = scu;
        break;
      case 1:
        // Built from the rounded millionths, so this form never carries the extra digit: 1,234,567
        // is sent as 123.4567 cSCU.
        fields["cscu"] = std::stod(decimal(m, 4));
        break;
      case 2:  // SCU typed, cSCU filled to two decimals
        fields["scu"] = scu;
        // For 1,234,567 millionths the cSCU is 12,346 hundredths, or 123.46. The service must
        // accept the pair and keep the finer SCU figure.
        fields["cscu"] = std::stod(decimal(divide_rounded(m, 100), 2));
        break;
      default:  // cSCU typed, SCU filled to two decimals
        fields["cscu"] = std::stod(decimal(m, 4));
        // The reverse: 1,234,567 gives 123 hundredths, or 1.23 SCU, beside 123.4567 cSCU, and here
        // the cSCU must win.
        fields["scu"] = std::stod(decimal(divide_rounded(m, 10'000), 2));
        break;
    }
    return fields;
  }

  json stock_write(std::size_t material, const std::string& who, const Amount& amount) {
    json write = {{"catalogItemId", t_.materials[material].id}, {"quality", any_quality()}};
    write.update(LedgerProperty::owner_fields(who, "ownerType", "ownerMembershipId"));
    const char* places[] = {"Area18", "Lorville", nullptr};
    // One draw in three gives the null entry, and the place is then left out of the request.
    if (const char* place = places[pick(3)]) write["locationName"] = place;
    write.update(amount_fields(t_.materials[material], amount));
    return write;
  }

  // Returns before touching the model when the service refuses a zero amount. Quality and place
  // are not recorded, since the totals don't depend on them.
  void add() {
    std::size_t material = pick(t_.materials.size());
    const std::string& who = any_owner();
    Amount amount = any_amount(t_.materials[material].gem);
    json write = stock_write(material, who, amount);
    SCOPED_TRACE("add " + write.dump());
    auto reply = t_.service.post(t_.base + "/stock", t_.owner, write);
    if (amount.micros == 0) {
      EXPECT_EQ(reply.status, 400) << reply.raw;
      return;
    }
    ASSERT_EQ(reply.status, 200) << reply.raw;
    model_[{t_.materials[material].id, who}] += amount.micros;
  }

  void edit() {
    if (rows_.empty()) return;
    const json row = rows_[pick(rows_.size())];
    // Finds the row's item in the fixture's list so that the edit keeps the same item. The search
    // ends because a row with an unknown item would already have failed the stock read and stopped
    // the run.
    std::size_t material = 0;
    while (t_.materials[material].id != row["catalog_item_id"]) ++material;
    // One edit in three draws the owner afresh, which may move the goods to someone else.
    const std::string& who = pick(3) == 0 ? any_owner() : LedgerProperty::owner_key(row);
    Amount amount = any_amount(t_.materials[material].gem);
    json write = stock_write(material, who, amount);
    SCOPED_TRACE("edit " + row.dump() + " to " + write.dump());
    auto reply =
        t_.service.patch(t_.base + "/stock/" + row["id"].get<std::string>(), t_.owner, write);
    if (amount.micros == 0) {
      EXPECT_EQ(reply.status, 400) << reply.raw;
      return;
    }
    ASSERT_EQ(reply.status, 204) << reply.raw;
    // The old amount leaves the old owner's total before the new one is added. If the owner stays
    // the same, both lines act on one key and leave the difference.
    model_[{row["catalog_item_id"].get<std::string>(), LedgerProperty::owner_key(row)}] -=
        t_.held(row);
    model_[{t_.materials[material].id, who}] += amount.micros;
  }

  void remove() {
    if (rows_.empty()) return;
    const json row = rows_[pick(rows_.size())];
    SCOPED_TRACE("delete " + row.dump());
    ASSERT_EQ(t_.service.del(t_.base + "/stock/" + row["id"].get<std::string>(), t_.owner).status,
              204);
    // The row's amount comes from the read before the deletion, because the row itself is gone by
    // now.
    model_[{row["catalog_item_id"].get<std::string>(), LedgerProperty::owner_key(row)}] -=
        t_.held(row);
  }

  // Proposing moves nothing, so the model stays unchanged; the transfer just joins the open list
  // until it's accepted or rejected.
  void propose() {
    OpenTransfer transfer;
    transfer.material = pick(t_.materials.size());
    transfer.from = any_owner();
    // Draws again until the two sides differ, which ends because there are three owners.
    do {
      transfer.to = any_owner();
    } while (transfer.to == transfer.from);
    const Material& material = t_.materials[transfer.material];
    Amount amount = any_amount(material.gem);
    transfer.amount = amount.micros;
    json body = {{"catalogItemId", material.id}};
    body.update(LedgerProperty::owner_fields(transfer.from, "fromOwnerType", "fromMembershipId"));
    body.erase("fromMembershipId");  // a member offers their own stock
    body.update(LedgerProperty::owner_fields(transfer.to, "toOwnerType", "toOwnerMembershipId"));
    // The text may carry a seventh decimal, while the transfer remembers the rounded amount that
    // acceptance must move.
    body[material.gem ? "quantity" : "scu"] = std::stod(amount.text);
    if (pick(2) == 0) {
      transfer.quality = any_quality();
      body["quality"] = *transfer.quality;
    }
    if (pick(3) == 0) body["toLocationName"] = "Orison";
    SCOPED_TRACE("propose " + body.dump());
    auto reply = t_.service.post(t_.base + "/transfers", t_.tokens[transfer.from], body);
    if (amount.micros == 0) {
      EXPECT_EQ(reply.status, 400) << reply.raw;
      return;
    }
    // A conflict is right just when a member holds none of the goods. Someone holding some, even
    // less than the amount, must get 201, and so must the clan whatever it holds; the shortage is
    // then judged on acceptance.
    if (transfer.from != "org" && reply.status == 409) {
      // A member offers only what they hold.
      EXPECT_EQ(available(transfer), 0) << reply.raw;
      return;
    }
    ASSERT_EQ(reply.status, 201) << reply.raw;
    transfer.id = reply.body["id"];
    open_.push_back(transfer);
  }

  // What the source holds of a transfer's goods, by the last stock read.
  Micros available(const OpenTransfer& transfer) {
    Micros total = 0;
    for (const auto& row : rows_) {
      if (row["catalog_item_id"] == t_.materials[transfer.material].id &&
          LedgerProperty::owner_key(row) == transfer.from &&
          (!transfer.quality || row["quality"] == *transfer.quality)) {
        total += t_.held(row);
      }
    }
    return total;
  }

  // Who settles: the clan's owner when the clan is a side, else the recipient.
  std::string settler(const OpenTransfer& transfer) {
    bool clan_side = transfer.from == "org" || transfer.to == "org";
    return t_.tokens[clan_side ? "org" : transfer.to];
  }

  // The list must not be empty. The transfer is copied before it is erased, so the caller can put
  // it back if it stays open.
  OpenTransfer take_open() {
    std::size_t index = pick(open_.size());
    OpenTransfer transfer = open_[index];
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
    return transfer;
  }

  void accept() {
    if (open_.empty()) return;
    OpenTransfer transfer = take_open();
    SCOPED_TRACE("accept " + transfer.id + " of " + std::to_string(transfer.amount));
    // Worked out from the rows read after the previous step, which is what the source holds at the
    // moment of acceptance.
    Micros held = available(transfer);
    auto reply =
        t_.service.action(t_.base + "/transfers/" + transfer.id + "/accept", settler(transfer));
    // Open transfers reserve nothing in this model, so earlier steps may have used up the goods.
    // The transfer goes back on the list and can succeed later once the source holds enough.
    if (held < transfer.amount) {
      EXPECT_EQ(reply.status, 409) << reply.raw;
      open_.push_back(transfer);  // still proposed
      return;
    }
    ASSERT_EQ(reply.status, 204) << reply.raw;
    const std::string& item = t_.materials[transfer.material].id;
    // One amount leaves one side and reaches the other, so the item's total over all owners
    // doesn't change.
    model_[{item, transfer.from}] -= transfer.amount;
    model_[{item, transfer.to}] += transfer.amount;
  }

  // Leaves the model alone: the comparison after the step then shows that a rejection moves no
  // goods.
  void reject() {
    if (open_.empty()) return;
    OpenTransfer transfer = take_open();
    SCOPED_TRACE("reject " + transfer.id);
    ASSERT_EQ(
        t_.service.action(t_.base + "/transfers/" + transfer.id + "/reject", settler(transfer))
            .status,
        204);
  }

  LedgerProperty& t_;
  std::mt19937_64 random_;
  // The stock as last read, renewed after each step; edits, deletions and the check of available
  // goods rely on it being current.
  json rows_;
  std::vector<OpenTransfer> open_;
  // Expected millionths by item id and owner key, the same key the fixture's totals use.
  std::map<std::pair<std::string, std::string>, Micros> model_;
};

std::uint64_t chosen_seed() {
  if (const char* given = std::getenv("TALLYHOLD_LEDGER_SEED")) return std::stoull(given);
  return std::random_device{}();
}

TEST_F(LedgerProperty, RandomSequencesKeepEveryHoldingExact) {
  const std::uint64_t seed = chosen_seed();
  // Set before the run so that the seed is attached to each failure inside it.
  SCOPED_TRACE("seed " + std::to_string(seed) + " (TALLYHOLD_LEDGER_SEED=" + std::to_string(seed) +
               " repeats it)");
  Sequence(*this, seed).run(250);
}

// Each transfer moves a millionth, rounded from half of one: the clan gives
// exactly what the member receives.
TEST_F(LedgerProperty, FiveFineTransfersFromTheClanMoveExactly) {
  const std::string copper = materials[0].id;
  const std::string pilot_id = owners[1];
  ASSERT_EQ(service
                .post(base + "/stock", owner,
                      {{"catalogItemId", copper},
                       {"ownerType", "org"},
                       {"quantity", 0},
                       {"scu", 100},
                       {"cscu", 10000},
                       {"quality", 500},
                       {"locationName", "Area18"}})
                .status,
            200);
  // Each 0.0000005 SCU rounds up to 1 millionth. Five of them take the clan from 100,000,000 to
  // 99,999,995 and give the pilot 5; rounding the two sides apart would break the sum.
  for (int i = 0; i < 5; ++i) {
    auto proposed = service.post(base + "/transfers", owner,
                                 {{"catalogItemId", copper},
                                  {"fromOwnerType", "org"},
                                  {"toOwnerType", "user"},
                                  {"toOwnerMembershipId", pilot_id},
                                  {"scu", 0.0000005}});
    ASSERT_EQ(proposed.status, 201) << proposed.raw;
    // The owner accepts as well as proposes, because the clan is one side of the transfer.
    auto accepted = service.action(
        base + "/transfers/" + proposed.body["id"].get<std::string>() + "/accept", owner);
    ASSERT_EQ(accepted.status, 204) << accepted.raw;
  }
  auto totals = holdings(stock());
  const Micros clan = totals[{copper, "org"}];
  const Micros pilot = totals[{copper, pilot_id}];
  EXPECT_EQ(clan, 99'999'995);
  EXPECT_EQ(pilot, 5);
  EXPECT_EQ(clan + pilot, 100 * kPerUnit);
}

TEST(Amounts, AreReadToTheNearestMillionthAsWritten) {
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    // Empty when the value can't be held at all, being too large, infinite or not a number.
    std::optional<tallyhold::Micros> micros;
    std::optional<tallyhold::Micros> cscu_micros;
  };
  // The third column reads the same number as cSCU, a hundredth as much: 1.23456 cSCU is 12,345.6
  // millionths of an SCU and rounds to 12,346. Halves go away from zero, so -2.5000005 gives
  // -2,500,001. 1e11 is too much as SCU but still fits as cSCU, where it is 1e9 SCU.
  const std::vector<Case> cases = {
      {0.0000005, 1, 0},
      {0.0000004, 0, 0},
      {1e-320, 0, 0},
      {-0.0, 0, 0},
      {0.4, 400'000, 4'000},
      {0.00005, 50, 1},
      {1.23456, 1'234'560, 12'346},
      {0.1 + 0.2, 300'000, 3'000},  // 0.30000000000000004
      {-2.5000005, -2'500'001, -25'000},
      {999'999'999.999999, 999'999'999'999'999, 10'000'000'000'000},
      {1e9, 1'000'000'000'000'000, 10'000'000'000'000},
      {1e11, std::nullopt, 1'000'000'000'000'000},
      {1e13, std::nullopt, std::nullopt},
      {infinity, std::nullopt, std::nullopt},
      {std::nan(""), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(tallyhold::micros_of_amount(c.value), c.micros);
    EXPECT_EQ(tallyhold::micros_of_cscu(c.value), c.cscu_micros);
  }
}

TEST(Amounts, ReadBackAsTheSameWholeNumberOfMillionths) {
  // A fixed seed, so a failing value comes up again on the next run.
  std::mt19937_64 random(7);
  for (int i = 0; i < 100'000; ++i) {
    // The added 1 brings the limit itself into the range.
    auto micros = static_cast<tallyhold::Micros>(random() % (tallyhold::kMaxHeld + 1));
    if (i % 2) micros %= 100'000'000;  // small amounts as often as large ones
    ASSERT_EQ(tallyhold::micros_of_amount(tallyhold::amount_of(micros)), micros);
    ASSERT_EQ(tallyhold::micros_of_cscu(tallyhold::cscu_of(micros)), micros);
  }
}

TEST(Amounts, ScuAndCscuAgreeOrOneIsTheOthersTwoDecimalRounding) {
  struct Case {
    // Both are in millionths of an SCU, so 100 cSCU is written 1,000,000 and equal numbers mean
    // equal amounts.
    tallyhold::Micros scu, cscu;
    std::optional<tallyhold::Micros> agreed;
  };
  // Two decimals are steps of 10,000 for SCU and 100 for cSCU. 1,004,000 rounds to 1,000,000 in
  // SCU steps, so that pair agrees and the finer 1,004,000 is kept. A tie may go either way, so
  // 5,000 fits both 0 and 10,000, while 5,001 no longer fits 0.
  const std::vector<Case> cases = {
      {1'000'000, 1'000'000, 1'000'000},     // 1 SCU, 100 cSCU
      {1'000'000, 5'000'000, std::nullopt},  // 1 SCU, 500 cSCU
      {1'234'560, 1'234'600, 1'234'560},     // 1.23456 SCU, 123.46 cSCU
      {1'234'560, 1'234'500, std::nullopt},  // 123.45 is not 123.456 to two decimals
      {1'000'000, 1'004'000, 1'004'000},     // 1 SCU, 100.4 cSCU
      {0, 4'000, 4'000},                     // 0 SCU, 0.4 cSCU
      {10'000, 5'000, 5'000},                // 0.01 SCU, 0.5 cSCU: a tie either way
      {0, 5'000, 5'000},
      {0, 5'001, std::nullopt},
      {50, 100, 50},  // 0.00005 SCU, 0.01 cSCU
      {0, 100, 100},
      {1'010'000, 1'004'000, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.scu) + " / " + std::to_string(c.cscu));
    EXPECT_EQ(tallyhold::agreed_scu(c.scu, c.cscu), c.agreed);
  }
}

}  // namespace
}  // namespace tallyhold::testing
