/*
 * Writes and reads CSV so that a cell survives the round trip, including text a spreadsheet would
 * run as a formula. cell guards and quotes one value, line joins cells into a record, and parse
 * scans the text once, undoing both steps. The apostrophe rule in cell and its removal in parse
 * must change together.
 */
#include "records/csv.hpp"

namespace tallyhold::csv {

namespace {

// First characters that make a spreadsheet read a cell as a formula.
bool starts_formula(std::string_view value) {
  if (value.empty()) return false;
  switch (value.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string cell(std::string_view value) {
  std::string text;
  // An apostrophe already in front is doubled, so reading gives it back.
  if (starts_formula(value) || (!value.empty() && value.front() == '\'')) text += '\'';
  text += value;
  // The guard goes in before quoting and so lies inside the quotes: =1,2 becomes "'=1,2".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string line(const std::vector<std::string>& cells) {
  std::string text;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) text += ',';
    text += cell(cells[i]);
  }
  text += "\r\n";
  return text;
}

ParseError::ParseError(std::size_t at, const std::string& message)
    : std::runtime_error("line " + std::to_string(at) + ": " + message), line(at) {}

std::vector<Record> parse(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<Record> records;
  std::size_t at = 0;
  std::size_t line_number = 1;

  auto unquote_apostrophe = [](std::string& value) {
    if (!value.empty() && value.front() == '\'') value.erase(0, 1);
  };

  while (at < text.size()) {
    Record record;
    // The line the record starts on; line breaks inside quoted fields move line_number further.
    record.line = line_number;
    std::string value;
    bool ended = false;
    while (!ended) {
      if (at < text.size() && text[at] == '"') {
        ++at;
        for (;;) {
          // Names the record's first line, because by now line_number may have run to the end of
          // the text.
          if (at >= text.size()) throw ParseError(record.line, "a quoted field is not closed");
          char c = text[at++];
          if (c == '"') {
            // Two quotes inside a quoted field stand for one; a single quote closes it.
            if (at < text.size() && text[at] == '"') {
              value += '"';
              ++at;
              continue;
            }
            break;
          }
          if (c == '\n') ++line_number;
          value += c;
        }
        if (at < text.size() && text[at] != ',' && text[at] != '\n' &&
            !(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') &&
            !(text[at] == '\r' && at + 1 == text.size())) {
          throw ParseError(line_number, "text after the closing quote of a field");
        }
      } else {
        // A carriage return ends the field only before a line feed or at the end of the text;
        // elsewhere it is data.
        while (at < text.size() && text[at] != ',' && text[at] != '\n' &&
               !(text[at] == '\r' && (at + 1 == text.size() || text[at + 1] == '\n'))) {
          if (text[at] == '"') throw ParseError(line_number, "a quote inside an unquoted field");
          value += text[at++];
        }
      }
      unquote_apostrophe(value);
      record.cells.push_back(std::move(value));
      value.clear();
      if (at >= text.size()) {
        ended = true;
      } else if (text[at] == ',') {
        // The record goes on after a comma even at the end of the text, so "a," gives two cells,
        // the second empty.
        ++at;
      } else {
        at += text[at] == '\r' ? 2 : 1;
        ++line_number;
        ended = true;
      }
    }
    // A blank line holds one empty cell: skipped.
    if (record.cells.size() == 1 && record.cells.front().empty()) continue;
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace tallyhold::csv
