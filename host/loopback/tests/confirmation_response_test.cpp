/*
 * Pins the confirmation page and the full HTTP answer byte for byte against texts spelled out
 * here. A change to the page therefore needs the expected text and both mentions of its length
 * changed as well.
 */
#include "confirmation_response.h"

#include <gtest/gtest.h>

#include <string>

namespace tallyhold {
namespace {

// Written out separately instead of being taken from confirmation_page(), so that an accidental
// edit there shows up.
constexpr std::string_view kExpectedPage =
    R"(<!doctype html><meta charset="utf-8"><body style="font-family:system-ui,sans-serif;)"
    R"(background:#05080d;color:#d4e9f2;text-align:center;padding-top:90px"><h2 )"
    R"(style="letter-spacing:.1em">BRASK<span style="color:#2ce7ff">//</span>TALLYHOLD</h2>)"
    R"(<p style="color:#7d97a6">Signed in. You can return to the app.</p></body>)";

TEST(ConfirmationResponse, PageIsTheFixedAsciiPage) {
  EXPECT_EQ(confirmation_page(), kExpectedPage);
  EXPECT_EQ(confirmation_page().size(), 313u);
  for (char c : confirmation_page()) {
    // Printable ASCII only: one byte per character, and no line breaks or control bytes.
    EXPECT_GE(static_cast<unsigned char>(c), 0x20);
    EXPECT_LT(static_cast<unsigned char>(c), 0x7F);
  }
}

TEST(ConfirmationResponse, ResponseIsStatusThreeHeadersAndPage) {
  const std::string expected = std::string(
                                   "HTTP/1.1 200 OK\r\n"
                                   "Content-Type: text/html; charset=utf-8\r\n"
                                   "Content-Length: 313\r\n"
                                   "Connection: close\r\n"
                                   "\r\n") +
                               std::string(kExpectedPage);
  EXPECT_EQ(confirmation_response(), expected);
}

}  // namespace
}  // namespace tallyhold
