#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/text.hpp"

namespace tallyhold {

// Writes JSON text straight into a string, for replies too large to build as
// a document first (a clan's whole stock). Callers keep the nesting right.
class JsonWriter {
 public:
  std::string take() { return std::move(out_); }
  // Room for a reply of about this size, so that it is not copied as it grows.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }

  JsonWriter& key(std::string_view name) {
    separate();
    quoted(name);
    out_ += ':';
    after_key_ = true;
    return *this;
  }

  // A name written in the code: plain ASCII, so there is nothing to escape,
  // and the scan is skipped (a list writes one per field per row).
  template <std::size_t N>
  JsonWriter& key(const char (&name)[N]) {
    separate();
    out_ += '"';
    out_.append(name, N - 1);
    out_.append("\":", 2);
    after_key_ = true;
    return *this;
  }

  JsonWriter& value(std::string_view text) {
    separate();
    quoted(text);
    return *this;
  }
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
  JsonWriter& value(bool flag) { return raw(flag ? "true" : "false"); }
  JsonWriter& value(std::int64_t number) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    return raw(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
  }
  JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
  // Amounts: whole numbers without a fraction, others in their shortest exact form.
  JsonWriter& value(double number) {
    if (!std::isfinite(number)) return null();
    if (std::trunc(number) == number && std::fabs(number) < 9e15) {
      return value(static_cast<std::int64_t>(number));
    }
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    return raw(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
  }
  template <typename T>
  JsonWriter& value(const std::optional<T>& maybe) {
    return maybe ? value(*maybe) : null();
  }
  JsonWriter& null() { return raw("null"); }

 private:
  JsonWriter& open(char bracket) {
    separate();
    out_ += bracket;
    first_ = true;
    return *this;
  }
  JsonWriter& close(char bracket) {
    out_ += bracket;
    first_ = false;
    return *this;
  }
  JsonWriter& raw(std::string_view text) {
    separate();
    out_ += text;
    return *this;
  }
  void separate() {
    if (after_key_) {
      after_key_ = false;
    } else if (!first_) {
      out_ += ',';
    }
    first_ = false;
  }
  void quoted(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out_ += '"';
    std::size_t plain = 0;  // start of the run of characters copied as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
      auto byte = static_cast<unsigned char>(text[i]);
      if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\') continue;
      if (byte >= 0x80) {
        std::size_t size = text::utf8_sequence_length(text.substr(i));
        if (size > 0) {
          i += size - 1;
          continue;
        }
      }
      out_.append(text.data() + plain, i - plain);
      plain = i + 1;
      if (byte >= 0x80) {
        // A reply is always UTF-8: a stray byte becomes U+FFFD.
        out_ += "\xEF\xBF\xBD";
      } else if (byte == '"' || byte == '\\') {
        out_ += '\\';
        out_ += static_cast<char>(byte);
      } else {
        out_ += "\\u00";
        out_ += kHex[byte >> 4];
        out_ += kHex[byte & 15];
      }
    }
    out_.append(text.data() + plain, text.size() - plain);
    out_ += '"';
  }

  std::string out_;
  bool first_ = true;
  bool after_key_ = false;
};

}  // namespace tallyhold
