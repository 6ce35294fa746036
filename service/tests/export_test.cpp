/*
 * Downloads a clan's stock and transfers as CSV from a running service and checks headers, raw
 * bytes and parsed cells. One stock row and one transfer are written first through the JSON API,
 * so each file must hold a header line and one record. Quoting and escapes are checked on the raw
 * text, values on the cells that csv::parse gives back.
 */
#include <gtest/gtest.h>

#include "records/csv.hpp"
#include "service_harness.hpp"

namespace tallyhold::testing {
namespace {

std::vector<std::vector<std::string>> cells_of(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  for (auto& record : csv::parse(text)) out.push_back(std::move(record.cells));
  return out;
}

TEST(CsvExport, StockAndTransfersDownloadAsSpreadsheetFiles) {
  ServiceHarness service;
  auto owner = service.sign_in("owner@example.org", "Owner");
  // An accent, blanks and a slash make the name unfit for a plain filename. The ASCII form drops
  // the Á and turns the run " / " into a single hyphen, giving rea-18-Crew; the filename* form
  // keeps the whole name.
  auto org = service.create_clan(owner, "Área 18 / Crew");
  const std::string base = "/api/v1/orgs/" + org;
  auto copper = service.material_id("Copper");
  ASSERT_EQ(service
                .post(base + "/stock", owner,
                      {{"catalogItemId", copper},
                       {"ownerType", "org"},
                       {"quantity", 0},
                       {"scu", 2.5},
                       {"cscu", 250},
                       {"quality", 700},
                       {"locationName", "=HYPERLINK(\"http://evil\"), pad 4"}})
                .status,
            200);
  // The clan holds none of this item, yet proposing answers 201: stock is not needed until the
  // transfer is accepted.
  ASSERT_EQ(service
                .post(base + "/transfers", owner,
                      {{"catalogItemId", service.catalog_id("Bracer Cooler")},
                       {"fromOwnerType", "org"},
                       {"toOwnerType", "user"},
                       {"toOwnerMembershipId", service.membership_id(owner, org)},
                       {"quantity", 2}})
                .status,
            201);

  auto stock = service.get(base + "/stock.csv", owner);
  ASSERT_EQ(stock.status, 200);
  EXPECT_EQ(stock.header("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(stock.header("Cache-Control"), "no-store");
  // The test client decodes the header's percent escapes; on the wire it is
  // filename*=UTF-8''%C3%81rea%2018%20%2F%20Crew-stock-DAY.csv.
  EXPECT_TRUE(
      stock.header("Content-Disposition").starts_with("attachment; filename=\"rea-18-Crew-stock-"))
      << stock.header("Content-Disposition");
  EXPECT_NE(stock.header("Content-Disposition").find("filename*=UTF-8''Área 18 / Crew-stock-"),
            std::string::npos)
      << stock.header("Content-Disposition");
  ASSERT_TRUE(stock.raw.starts_with("\xEF\xBB\xBFid,item_id,item,"));
  // The formula is written behind an apostrophe, inside quotes for its comma.
  EXPECT_NE(stock.raw.find(",\"'=HYPERLINK(\"\"http://evil\"\"), pad 4\","), std::string::npos);
  // The raw text starts with a byte order mark, yet the first header cell must read "id", so the
  // parser has to drop the mark.
  auto rows = cells_of(stock.raw);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"id", "item_id", "item", "category", "owner_type",
                                      "owner_membership_id", "owner_email", "owner_name", "quality",
                                      "scu", "cscu", "units", "location", "updated_at"}));
  // Copied, since the reply it is taken from ends with this statement.
  const auto json_row = service.get(base + "/stock", owner).body["stock"][0];
  EXPECT_EQ(rows[1][0], json_row["id"]);
  EXPECT_EQ(rows[1][1], copper);
  EXPECT_EQ(rows[1][2], "Copper");
  EXPECT_EQ(rows[1][4], "org");
  EXPECT_EQ(rows[1][8], "700");
  EXPECT_EQ(rows[1][9], "2.5");
  EXPECT_EQ(rows[1][10], "250");
  // Parsing takes the apostrophe off again, so the cell equals the place that was posted.
  EXPECT_EQ(rows[1][12], "=HYPERLINK(\"http://evil\"), pad 4");

  auto transfers = service.get(base + "/transfers.csv", owner);
  ASSERT_EQ(transfers.status, 200);
  auto lines = cells_of(transfers.raw);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].back(), "status");
  EXPECT_EQ(lines[1][2], "Bracer Cooler");
  EXPECT_EQ(lines[1].back(), "proposed");

  EXPECT_EQ(lines[1][9], "2");  // units
}

}  // namespace
}  // namespace tallyhold::testing
