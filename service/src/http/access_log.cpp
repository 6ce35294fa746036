#include "http/access_log.hpp"

#include <cstdint>
#include <cstdio>
#include <iostream>

#include "domain/text.hpp"

namespace tallyhold {

namespace {

void append_hex(std::string& out, const char* prefix, std::uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

void write_line(std::string line) {
  line += '\n';
  // One write per line, so lines from several threads never interleave.
  std::clog.write(line.data(), static_cast<std::streamsize>(line.size())).flush();
}

}  // namespace

std::string log_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    auto byte = static_cast<std::uint8_t>(text[at]);
    std::size_t size = text::utf8_sequence_length(text.substr(at));
    if (size == 0) {
      append_hex(out, "\\x", byte, 2);
      ++at;
      continue;
    }
    if (size == 1) {
      if (byte < 0x20 || byte == 0x7F) {
        append_hex(out, "\\x", byte, 2);
      } else if (byte == '\\') {
        out += "\\\\";
      } else {
        out += static_cast<char>(byte);
      }
    } else {
      // C1 controls (U+0080-U+009F) and U+2028/U+2029 break lines in some viewers.
      auto second = static_cast<std::uint8_t>(text[at + 1]);
      bool c1 = byte == 0xC2 && second < 0xA0;
      bool separator = size == 3 && byte == 0xE2 && second == 0x80 &&
                       (static_cast<std::uint8_t>(text[at + 2]) & 0xFE) == 0xA8;
      if (c1) {
        append_hex(out, "\\u", second, 4);
      } else if (separator) {
        append_hex(out, "\\u", 0x2000 | (static_cast<std::uint8_t>(text[at + 2]) & 0x3F), 4);
      } else {
        out.append(text.substr(at, size));
      }
    }
    at += size;
  }
  return out;
}

namespace {

// A field of the request line: escaped, its spaces too, so that a line is
// always three fields apart by single spaces; "-" when there is nothing.
std::string log_field(std::string_view text) {
  if (text.empty()) return "-";
  std::string out;
  for (char c : log_escape(text)) {
    if (c == ' ') {
      out += "\\x20";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void log_request(std::string_view method, std::string_view path, int status) {
  write_line(log_field(method) + ' ' + log_field(path) + ' ' + std::to_string(status));
}

void log_error(std::string_view what) { write_line("error: " + log_escape(what)); }

}  // namespace tallyhold
