/*
 * Lays out one complete HTTP answer in a static array during compilation: fixed head, page length
 * in decimal, last header, then the page. Both accessors return views into static storage, so a
 * call does no work and its result stays valid for the whole run.
 */
#include "confirmation_response.h"

#include <array>
#include <cstddef>

namespace tallyhold {

namespace {

constexpr std::string_view kPage =
    "<!doctype html>"
    "<meta charset=\"utf-8\">"
    "<body style=\"font-family:system-ui,sans-serif;background:#05080d;color:#d4e9f2;"
    "text-align:center;padding-top:90px\">"
    "<h2 style=\"letter-spacing:.1em\">BRASK<span style=\"color:#2ce7ff\">//</span>TALLYHOLD</h2>"
    "<p style=\"color:#7d97a6\">Signed in. You can return to the app.</p>"
    "</body>";

constexpr std::string_view kHead =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "Content-Length: ";

// Starts at one so that a size below ten still gets a digit. 313 shrinks to 31 and then 3, two
// divisions, which gives three digits.
constexpr std::size_t kDigits = [] {
  std::size_t digits = 1;
  for (auto n = kPage.size(); n >= 10; n /= 10) ++digits;
  return digits;
}();

constexpr std::string_view kTail = "\r\nConnection: close\r\n\r\n";

constexpr std::size_t kResponseSize = kHead.size() + kDigits + kTail.size() + kPage.size();

// Built at compile time so the length header always matches the page.
constexpr auto kResponse = [] {
  std::array<char, kResponseSize> bytes{};
  std::size_t at = 0;
  for (char c : kHead) bytes[at++] = c;
  auto n = kPage.size();
  // The lowest digit comes out first, so the field is filled from its right end: 313 writes 3,
  // then 1, then 3.
  for (std::size_t i = kDigits; i > 0; --i, n /= 10) bytes[at + i - 1] = char('0' + n % 10);
  at += kDigits;
  for (char c : kTail) bytes[at++] = c;
  for (char c : kPage) bytes[at++] = c;
  return bytes;
}();

}  // namespace

std::string_view confirmation_page() { return kPage; }

std::string_view confirmation_response() { return {kResponse.data(), kResponse.size()}; }

}  // namespace tallyhold
