/*
 * Runs a table of web process endings against the action chosen for each. An ending by the host
 * calls for nothing; otherwise a loaded page is reloaded, and without one the main window fails
 * the start while another window is closed.
 */
#include "shell/web_process_policy.h"

#include <gtest/gtest.h>

namespace tallyhold::shell {
namespace {

TEST(WebProcessPolicy, ReloadsALoadedPageAndFailsAStartThatNeverShowedOne) {
  struct Case {
    bool main_window;
    bool page_loaded;
    WebProcessEnd end;
    WebProcessAction action;
  };
  const Case cases[] = {
      {true, true, WebProcessEnd::crashed, WebProcessAction::reload},
      {true, true, WebProcessEnd::exceeded_memory_limit, WebProcessAction::reload},
      {false, true, WebProcessEnd::crashed, WebProcessAction::reload},
      // Before its page loaded, which also covers a crash during the reload.
      {true, false, WebProcessEnd::crashed, WebProcessAction::fail_start},
      {true, false, WebProcessEnd::exceeded_memory_limit, WebProcessAction::fail_start},
      {false, false, WebProcessEnd::crashed, WebProcessAction::close_window},
      // Ended on purpose: nothing to mend.
      {true, true, WebProcessEnd::ended_by_host, WebProcessAction::nothing},
      {true, false, WebProcessEnd::ended_by_host, WebProcessAction::nothing},
      {false, false, WebProcessEnd::ended_by_host, WebProcessAction::nothing},
  };
  for (const auto& c : cases) {
    // The inner braces fill the argument by position, main window first and page loaded second;
    // swapping the two bools would still compile.
    EXPECT_EQ(after_web_process_loss({c.main_window, c.page_loaded, c.end}), c.action)
        << "main " << c.main_window << ", loaded " << c.page_loaded << ", " << describe(c.end);
  }
}

}  // namespace
}  // namespace tallyhold::shell
