/*
 * Checks the rules that decide which page may call which host command. One test pins how an
 * address is reduced to its origin. The other runs a table of callers, each made of a window
 * label, a page address and a top-frame flag, through refusal() and compares the answer with the
 * verdict in the row. An empty answer means the call is allowed; otherwise it holds a message
 * whose exact text tells a refused caller from an unknown command.
 */
#include "bridge/access_rules.h"

#include <gtest/gtest.h>

namespace tallyhold::bridge {
namespace {

// An empty origin stands for an address that has none.
struct OriginCase {
  const char* uri;
  const char* origin;
};

// The origin ends at the first slash or question mark after the authority; scheme and host come
// out in lower case, and a port stays. Text before an @ is user information, not the host, so the
// row with app in front of the @ yields the host behind it. Addresses without "://", or with
// nothing before it, give an empty origin.
TEST(OriginOf, ReducesAnAddressToSchemeAndAuthority) {
  const OriginCase cases[] = {
      {"tallyhold://app/index.html", "tallyhold://app"},
      {"tallyhold://app", "tallyhold://app"},
      {"TallyHold://APP/clan/x?y#z", "tallyhold://app"},
      {"tallyhold://app.evil.example/", "tallyhold://app.evil.example"},
      {"tallyhold://app@evil.example/", "tallyhold://evil.example"},
      {"http://127.0.0.1:8787/api", "http://127.0.0.1:8787"},
      {"https://accounts.example.com?x=tallyhold://app", "https://accounts.example.com"},
      {"about:blank", ""},
      {"data:text/html,hi", ""},
      {"", ""},
      {"://app/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(origin_of(c.uri), c.origin) << c.uri;
}

enum class Verdict { allowed, refused_caller, unknown_command };

// The table below fills these fields by position, so their order must match the rows.
struct AccessCase {
  const char* label;
  const char* uri;
  bool top_frame;
  const char* command;
  Verdict verdict;
};

class Access : public ::testing::TestWithParam<AccessCase> {};

TEST_P(Access, FollowsThePermissionRules) {
  const auto& c = GetParam();
  const auto refused = refusal(Caller{c.label, c.uri, c.top_frame}, c.command);
  switch (c.verdict) {
    case Verdict::allowed:
      // The message is streamed only when the check fails, which is just when refused holds a
      // value.
      EXPECT_FALSE(refused.has_value()) << *refused;
      break;
    case Verdict::refused_caller:
      // ASSERT ends the test here when nothing was refused, since reading the message below needs
      // a value.
      ASSERT_TRUE(refused.has_value());
      EXPECT_EQ(*refused, "this page may not call the host");
      break;
    case Verdict::unknown_command:
      ASSERT_TRUE(refused.has_value());
      // The message repeats the command as sent, so the empty command expects nothing after the
      // colon and space.
      EXPECT_EQ(*refused, std::string("unknown command: ") + c.command);
      break;
  }
}

constexpr const char* kApp = "tallyhold://app/index.html";
// A page of another origin; under the label main it shows that the label alone grants nothing.
constexpr const char* kService = "https://tallyhold.brask.app/api/v1/auth/google";

// Changing one condition at a time shows that each counts by itself: dialog.save passes for main,
// an address of the app and the top frame, yet is refused once the label is settings, the address
// is kService or the frame flag is false. Labels and commands are matched with case, as Main and
// OAUTH_LOOPBACK show, and a host that merely begins with app is refused.
INSTANTIATE_TEST_SUITE_P(
    Callers, Access,
    ::testing::Values(
        // The main window's own page gets the permission set and the own command.
        AccessCase{"main", kApp, true, "oauth_loopback", Verdict::allowed},
        AccessCase{"main", "tallyhold://app/clan/x/inventory", true, "event.listen",
                   Verdict::allowed},
        AccessCase{"main", kApp, true, "event.emit_to", Verdict::allowed},
        AccessCase{"main", kApp, true, "window.create", Verdict::allowed},
        AccessCase{"main", kApp, true, "process.restart", Verdict::allowed},
        AccessCase{"main", kApp, true, "app.version", Verdict::allowed},
        AccessCase{"main", kApp, true, "resources.close", Verdict::allowed},
        AccessCase{"main", kApp, true, "update.check", Verdict::allowed},
        AccessCase{"main", kApp, true, "update.download", Verdict::allowed},
        AccessCase{"main", kApp, true, "update.install", Verdict::allowed},
        AccessCase{"main", kApp, true, "update.download_and_install", Verdict::allowed},
        AccessCase{"main", "tallyhold://app/clan/x/inventory", true, "dialog.save",
                   Verdict::allowed},
        // Operations outside the set are not granted to anyone.
        AccessCase{"main", kApp, true, "window.close", Verdict::unknown_command},
        AccessCase{"main", kApp, true, "fs.read_file", Verdict::unknown_command},
        AccessCase{"main", kApp, true, "", Verdict::unknown_command},
        AccessCase{"main", kApp, true, "OAUTH_LOOPBACK", Verdict::unknown_command},
        // The sign-in window and any other label get nothing at all.
        AccessCase{"oauth", kService, true, "process.restart", Verdict::refused_caller},
        AccessCase{"oauth", kService, true, "oauth_loopback", Verdict::refused_caller},
        AccessCase{"oauth", kService, true, "update.check", Verdict::refused_caller},
        AccessCase{"oauth", kService, true, "update.download_and_install", Verdict::refused_caller},
        AccessCase{"main", kService, true, "update.download_and_install", Verdict::refused_caller},
        AccessCase{"oauth", kApp, true, "event.listen", Verdict::refused_caller},
        // Saving a file where the user chooses belongs to the main window's own page only.
        AccessCase{"oauth", kService, true, "dialog.save", Verdict::refused_caller},
        AccessCase{"oauth", kApp, true, "dialog.save", Verdict::refused_caller},
        AccessCase{"settings", kApp, true, "dialog.save", Verdict::refused_caller},
        AccessCase{"main", kService, true, "dialog.save", Verdict::refused_caller},
        AccessCase{"main", kApp, false, "dialog.save", Verdict::refused_caller},
        AccessCase{"main", kApp, true, "dialog.open", Verdict::unknown_command},
        AccessCase{"settings", kApp, true, "app.name", Verdict::refused_caller},
        AccessCase{"", kApp, true, "app.name", Verdict::refused_caller},
        AccessCase{"Main", kApp, true, "app.name", Verdict::refused_caller},
        // A foreign page shown in the main window gets nothing either.
        AccessCase{"main", kService, true, "oauth_loopback", Verdict::refused_caller},
        AccessCase{"main", "http://127.0.0.1:8787/", true, "event.emit", Verdict::refused_caller},
        AccessCase{"main", "tallyhold://app.evil/", true, "app.name", Verdict::refused_caller},
        AccessCase{"main", "about:blank", true, "app.name", Verdict::refused_caller},
        AccessCase{"main", "", true, "app.name", Verdict::refused_caller},
        // Nor does a frame inside our own page.
        AccessCase{"main", kApp, false, "app.name", Verdict::refused_caller},
        AccessCase{"main", kApp, false, "oauth_loopback", Verdict::refused_caller}));

}  // namespace
}  // namespace tallyhold::bridge
