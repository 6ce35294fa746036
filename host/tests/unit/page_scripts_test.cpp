/*
 * Compares the generated page scripts with their exact text, so wording, key order and escaping
 * are all pinned.
 */
#include "bridge/page_scripts.h"

#include <gtest/gtest.h>

namespace tallyhold::bridge {
namespace {

TEST(PageScripts, DesktopMarkerSetsTheGlobal) {
  EXPECT_EQ(desktop_marker_script(), "window.isDesktopHost = true;");
}

TEST(PageScripts, EventDeliveryNamesTheSubscriptionAndCarriesThePayload) {
  EXPECT_EQ(
      event_delivery_script(7, "oauth-token", "abc%2F=="),
      R"(window.__TALLYHOLD_BRIDGE__?.deliverEvent(7, {"event":"oauth-token","payload":"abc%2F=="});)");
  // A nullptr payload stays in the message as null rather than being left out.
  EXPECT_EQ(event_delivery_script(1, "x", nullptr),
            R"(window.__TALLYHOLD_BRIDGE__?.deliverEvent(1, {"event":"x","payload":null});)");
}

TEST(PageScripts, PayloadCannotBreakOutOfTheScript) {
  // Quotes, line separators and non-ASCII stay inside the JSON string.
  const auto script = event_delivery_script(2, "e", "\");alert(1);//\u2028é");
  EXPECT_EQ(
      script,
      R"(window.__TALLYHOLD_BRIDGE__?.deliverEvent(2, {"event":"e","payload":"\");alert(1);//\u2028\u00e9"});)");
}

TEST(PageScripts, BytesThatAreNotUtf8AreReplacedNotFatal) {
  // The byte 0xff cannot occur in UTF-8; it alone becomes U+FFFD, and tok before it survives.
  const std::string broken = std::string("tok") + static_cast<char>(0xff);
  EXPECT_EQ(script_json(broken), R"("tok\ufffd")");
}

TEST(PageScripts, ChannelMessagesCarryTheirIndexAndEnd) {
  EXPECT_EQ(
      channel_message_script(3, 0, {{"event", "Started"}}),
      R"(window.__TALLYHOLD_BRIDGE__?.deliverChannel(3, {"index":0,"message":{"event":"Started"}});)");
  EXPECT_EQ(channel_end_script(3, 5),
            R"(window.__TALLYHOLD_BRIDGE__?.deliverChannel(3, {"end":true,"index":5});)");
}

}  // namespace
}  // namespace tallyhold::bridge
