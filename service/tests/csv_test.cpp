#include "records/csv.hpp"

#include <gtest/gtest.h>

namespace tallyhold::testing {
namespace {

using Cells = std::vector<std::string>;

TEST(Csv, CellsAreQuotedAndDefendedAgainstFormulas) {
  struct Case {
    std::string value;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"Laranite", "Laranite"},
      {"", ""},
      {"Port Olisar, pad 4", "\"Port Olisar, pad 4\""},
      {"the \"good\" ore", "\"the \"\"good\"\" ore\""},
      {"two\nlines", "\"two\nlines\""},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1", "'+1"},
      {"-5", "'-5"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tcmd", "'\tcmd"},
      {"\rcmd", "\"'\rcmd\""},
      {"'quoted", "''quoted"},
      {"Área 18 ñ", "Área 18 ñ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(csv::cell(c.value), c.written);
    // Reading the written cell back gives the value as it was.
    auto back = csv::parse(csv::line({c.value, "end"}));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].cells, (Cells{c.value, "end"}));
  }
}

TEST(Csv, ReadsWhatSpreadsheetsWrite) {
  const std::string text =
      "\xEF\xBB\xBF"
      "item,amount,location\r\n"
      "Laranite,12.5,\"Area18, hangar\"\r\n"
      "\r\n"
      "\"Agricium\",3,\"two\r\nlines\"\r\n"
      "Gold,,\n"
      "'=1+1,0,x";
  auto records = csv::parse(text);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].cells, (Cells{"item", "amount", "location"}));
  EXPECT_EQ(records[1].cells, (Cells{"Laranite", "12.5", "Area18, hangar"}));
  EXPECT_EQ(records[2].cells, (Cells{"Agricium", "3", "two\r\nlines"}));
  EXPECT_EQ(records[3].cells, (Cells{"Gold", "", ""}));
  EXPECT_EQ(records[4].cells, (Cells{"=1+1", "0", "x"}));
  // Line numbers are the file's, counting the blank line and the line break
  // inside a quoted field.
  EXPECT_EQ(records[1].line, 2u);
  EXPECT_EQ(records[2].line, 4u);
  EXPECT_EQ(records[3].line, 6u);
  EXPECT_EQ(records[4].line, 7u);
}

TEST(Csv, BrokenQuotingNamesTheLine) {
  struct Case {
    std::string text;
    std::size_t line;
  };
  const std::vector<Case> cases = {
      {"a,b\r\n\"open,c\r\nd,e\r\n", 2},
      {"a,b\n\"closed\"x,c\n", 2},
      {"a,b\nc,d\nhalf\"quote,e\n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      csv::parse(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const csv::ParseError& error) {
      EXPECT_EQ(error.line, c.line);
    }
  }
}

}  // namespace
}  // namespace tallyhold::testing
