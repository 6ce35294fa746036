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

// The code point of a well-formed sequence of two to four bytes.
std::uint32_t code_point(std::string_view sequence) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(sequence[i]); };
  std::uint32_t code = byte(0) & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) code = (code << 6) | (byte(i) & 0x3F);
  return code;
}

// Characters that would move or hide text in a viewer: C1 controls, the line
// and paragraph separators, and the bidirectional marks, embeddings,
// overrides and isolates (which can make a line read differently than it is).
bool escaped_in_log(std::uint32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200E || code == 0x200F ||
         code == 0x2028 || code == 0x2029 || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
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
      std::uint32_t code = code_point(text.substr(at, size));
      if (escaped_in_log(code)) {
        append_hex(out, "\\u", code, 4);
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

std::string json_log_line(std::string_view method, std::string_view path, int status) {
  // Escaped texts are valid UTF-8 without control characters: only their
  // backslashes and quotes need escapes of JSON.
  auto json_string = [](std::string_view text) {
    std::string out = "\"";
    for (char c : log_escape(text)) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    return out + '"';
  };
  return "{\"method\":" + json_string(method) + ",\"path\":" + json_string(path) +
         ",\"status\":" + std::to_string(status) + "}";
}

void log_request_json(std::string_view method, std::string_view path, int status) {
  write_line(json_log_line(method, path, status));
}

void log_error(std::string_view what) { write_line("error: " + log_escape(what)); }

}  // namespace tallyhold
