#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Comma-separated values as spreadsheet programs read and write them
// (RFC 4180): fields quoted when they hold a comma, a quote or a line break,
// lines ending in CRLF. Cells that a spreadsheet would run as a formula are
// written behind a leading apostrophe, which spreadsheets also use to mark
// text; the reader takes one leading apostrophe away again.
namespace tallyhold::csv {

// The byte-order mark that makes spreadsheet programs read the file as UTF-8.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// One cell, defended and quoted as needed.
std::string cell(std::string_view value);

// One line of cells, CRLF included.
std::string line(const std::vector<std::string>& cells);

struct Record {
  std::size_t line = 0;  // where the record starts in the file, from 1
  std::vector<std::string> cells;
};

struct ParseError : std::runtime_error {
  ParseError(std::size_t line, const std::string& message);
  std::size_t line;
};

// Every record of a file: a byte-order mark is skipped, CRLF and LF both end a
// line, blank lines are skipped. An unclosed quote or text after a closing
// quote is a ParseError naming the line.
std::vector<Record> parse(std::string_view text);

}  // namespace tallyhold::csv
