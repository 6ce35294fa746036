// Choosing and starting the browser, the kept port, the page script, the
// backend's task queue, and the --shell/--browser arguments.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/shell_arguments.h"
#include "shell/browser_window/browser_launch.h"
#include "shell/browser_window/page_script.h"
#include "shell/browser_window/task_queue.h"

namespace tallyhold::shell::browser_window {
namespace {

using namespace std::chrono_literals;

// Sources are tried in a fixed order, and an empty string counts as not given, so it falls through
// to the next one. Among installed browsers the first entry of the list wins, which makes the
// order of that list the preference. With nothing at all the result is empty rather than a guessed
// name.
TEST(BrowserChoice, SettingThenEnvironmentThenWhatIsInstalled) {
  const std::vector<std::string> found{"/usr/bin/chromium", "/usr/bin/google-chrome"};
  EXPECT_EQ(choose_browser("/opt/b", "/env/b", found), "/opt/b");
  EXPECT_EQ(choose_browser("", "/env/b", found), "/env/b");
  EXPECT_EQ(choose_browser("", "", found), "/usr/bin/chromium");
  EXPECT_EQ(choose_browser("", "", {}), std::nullopt);
}

TEST(BrowserChoice, LooksOnThePathInOrder) {
  const std::set<std::string> programs{"/b/chromium", "/c/chromium", "/c/google-chrome"};
  const auto is_program = [&](const std::string& path) { return programs.contains(path); };
  EXPECT_EQ(find_on_path("chromium", "/a:/b:/c", ':', is_program), "/b/chromium");
  // The empty entry between the two colons yields no match, and the trailing slash of "/c/" must
  // not be doubled when the name is appended.
  EXPECT_EQ(find_on_path("google-chrome", "/a::/c/", ':', is_program), "/c/google-chrome");
  EXPECT_EQ(find_on_path("chromium-browser", "/a:/b:/c", ':', is_program), std::nullopt);
  // A name that contains a slash is taken as a path and tested as it stands. That is why it is
  // found with an empty search path, and why "/x/chromium" below is not looked up as "chromium" in
  // /b.
  EXPECT_EQ(find_on_path("/b/chromium", "", ':', is_program), "/b/chromium");
  EXPECT_EQ(find_on_path("/x/chromium", "/b", ':', is_program), std::nullopt);
  EXPECT_EQ(find_on_path("", "/b", ':', is_program), std::nullopt);
  EXPECT_EQ(linux_browser_names().front(), "chromium");
}

TEST(BrowserLaunch, AnApplicationWindowOnItsOwnProfile) {
  BrowserLaunch launch;
  launch.url = "http://127.0.0.1:4000/?launch=s";
  launch.profile_folder = "/data/browser-profile/main";
  launch.window_size = {1280, 800};
  // The double space and the trailing space must not turn into empty arguments.
  launch.extra = split_arguments("--no-sandbox  --disable-gpu ");
  const std::vector<std::string> expected{
      "--app=http://127.0.0.1:4000/?launch=s",
      "--user-data-dir=/data/browser-profile/main",
      "--window-size=1280,800",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-sandbox",
      "--disable-gpu",
  };
  // The whole vector is compared, so the order counts too: address, profile and size, then the
  // fixed switches, then the extra arguments. It also shows that position, user agent, private
  // window and debugging port add nothing while they are unset.
  EXPECT_EQ(browser_arguments(launch), expected);

  launch.remote_debugging = true;
  // With the extra arguments gone, the optional switches are the last four elements, which the
  // tail below relies on.
  launch.extra.clear();
  launch.window_position = Point{400, 170};
  launch.user_agent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/131.0.0.0";
  launch.private_window = true;
  // The user agent contains spaces and still has to stay one element, since each element is one
  // argument. Port 0 lets the browser pick a free debugging port itself.
  const auto args = browser_arguments(launch);
  const std::vector<std::string> tail(args.end() - 4, args.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "--window-position=400,170",
                      "--user-agent=Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/131.0.0.0",
                      "--incognito", "--remote-debugging-port=0"}));
}

// Exceptions are turned off in the parser, so text that is not JSON, such as the empty string,
// becomes a discarded value and `read_measurement` has to refuse it like any other wrong shape.
std::optional<Measurement> measurement_of(const char* text) {
  return read_measurement(nlohmann::json::parse(text, nullptr, false));
}

TEST(WindowPlacement, ReadsOnlySaneMeasurements) {
  const auto good = measurement_of(R"({"frame":[0,56],"screen":[0,0,1600,1000]})");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->frame.height, 56);
  EXPECT_EQ(good->screen.width, 1600);
  // Apart from the first three, each text departs from the good one in one respect: a missing
  // part, a third number, a string, a fraction, a negative or far too large frame, an empty
  // screen, and 1e12, which does not fit a 32-bit int.
  for (const char* bad : {
           "",
           "[]",
           "{}",
           R"({"frame":[0,56]})",
           R"({"frame":[0,56,1],"screen":[0,0,1600,1000]})",
           R"({"frame":[0,"56"],"screen":[0,0,1600,1000]})",
           R"({"frame":[0,56.5],"screen":[0,0,1600,1000]})",
           R"({"frame":[-1,56],"screen":[0,0,1600,1000]})",
           R"({"frame":[0,4000],"screen":[0,0,1600,1000]})",
           R"({"frame":[0,56],"screen":[0,0,0,0]})",
           R"({"frame":[0,56],"screen":[0,0,1e12,1000]})",
       }) {
    EXPECT_EQ(measurement_of(bad).has_value(), false) << bad;
  }
}

TEST(WindowPlacement, AddsTheFrameAndCentresOnTheWorkArea) {
  const Measurement measured{{16, 39}, {0, 40}, {1920, 1000}};
  // Flattens a placement into outer width, outer height, x and y, with -1, -1 standing for "no
  // position given".
  const auto placed = [](const Placement& p) {
    return std::vector<int>{p.outer.width, p.outer.height, p.position ? p.position->x : -1,
                            p.position ? p.position->y : -1};
  };
  // The first window: nothing measured yet, the browser places it.
  EXPECT_EQ(placed(place_window({1280, 800}, true, std::nullopt)),
            (std::vector<int>{1280, 800, -1, -1}));
  // The frame is added first: 480 + 16 = 496 and 660 + 39 = 699. Centring then uses the outer size
  // and the work area's own origin: x = 0 + (1920 - 496) / 2 = 712, y = 40 + (1000 - 699) / 2 =
  // 190, with the half pixel dropped.
  EXPECT_EQ(placed(place_window({480, 660}, true, measured)),
            (std::vector<int>{496, 699, 712, 190}));
  // Without centring the frame is still added, but the position is left to the browser.
  EXPECT_EQ(placed(place_window({480, 660}, false, measured)),
            (std::vector<int>{496, 699, -1, -1}));
  // Larger than the screen: at its top left corner.
  EXPECT_EQ(placed(place_window({2000, 1200}, true, measured)),
            (std::vector<int>{2016, 1239, 0, 40}));
}

TEST(BrowserLaunch, WindowLabelsStayInsideTheProfilesFolder) {
  for (const char* label : {"main", "oauth", "sign-in_2", "A9"}) {
    EXPECT_TRUE(is_folder_safe_label(label)) << label;
  }
  // Accepted labels use ASCII letters, digits, "-" and "_". Refused here are separators of both
  // kinds, parent folders, a drive prefix, a space, a dot and a two-byte UTF-8 letter.
  for (const char* label : {"", "..", "../main", "a/b", "a\\b", "C:", "a b", "main.", "\xc3\xa9"}) {
    EXPECT_FALSE(is_folder_safe_label(label)) << label;
  }
  // The longest accepted label has 64 characters.
  EXPECT_TRUE(is_folder_safe_label(std::string(64, 'a')));
  EXPECT_FALSE(is_folder_safe_label(std::string(65, 'a')));
}

TEST(BrowserLaunch, SplitsExtraArgumentsAtSpaces) {
  EXPECT_EQ(split_arguments(""), std::vector<std::string>{});
  EXPECT_EQ(split_arguments("  "), std::vector<std::string>{});
  EXPECT_EQ(split_arguments("a b"), (std::vector<std::string>{"a", "b"}));
}

TEST(PortFile, ReadsOneUnprivilegedPort) {
  // A port counts from 1024 to 65535, in digits only; a line end after it is tolerated, a space or
  // sign before it is not. 400000 guards against narrowing too early: cut to 16 bits it would
  // become 6784 and look valid.
  const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases{
      {"45123\n", 45123},       {"1024", 1024},          {"65535\r\n", 65535},
      {"1023", std::nullopt},   {"65536", std::nullopt}, {"", std::nullopt},
      {"12a4", std::nullopt},   {" 4000", std::nullopt}, {"-4000", std::nullopt},
      {"400000", std::nullopt},
  };
  for (const auto& [text, port] : cases) EXPECT_EQ(parse_port_file(text), port) << text;
  EXPECT_EQ(parse_port_file(port_file_text(45123)), 45123);
}

TEST(PageScript, GoesFirstIntoTheHead) {
  const std::string tag = "<script src=\"/p.js\"></script>";
  // The tag goes right after the opening head tag, whatever its letter case or attributes.
  // "<header>" must not be taken for it, so that page falls back to the spot after "<html>", and a
  // page with neither gets the tag at its very start.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"<!doctype html><html><head><meta charset=utf-8></head></html>",
       "<!doctype html><html><head>" + tag + "<meta charset=utf-8></head></html>"},
      {"<HTML lang=en><HEAD class=\"x\">\n<title>t</title>",
       "<HTML lang=en><HEAD class=\"x\">" + tag + "\n<title>t</title>"},
      {"<html><header></header></html>", "<html>" + tag + "<header></header></html>"},
      {"<p>bare</p>", tag + "<p>bare</p>"},
  };
  for (const auto& [html, expected] : cases) {
    EXPECT_EQ(insert_head_script(html, "/p.js"), expected) << html;
  }
}

TEST(PageScript, NamesTheHandlerAndEndsWithTheShellsScript) {
  const auto script = page_script("tallyhold", "window.isDesktopHost = true;");
  EXPECT_NE(script.find("const handlerName = \"tallyhold\";"), std::string::npos);
  EXPECT_NE(script.find("/__tallyhold/bridge"), std::string::npos);
  // The newline in front keeps the shell's script off the last line of the code before it.
  EXPECT_TRUE(script.ends_with("\nwindow.isDesktopHost = true;\n"));
}

TEST(TaskQueue, RunsPostedTasksInOrderAndDelayedOnesWhenDue) {
  TaskQueue queue;
  std::vector<int> order;
  // Posted first but due last, so running tasks purely in posting order would fail the test.
  queue.post_after(80ms, [&] { order.push_back(3); });
  queue.post([&] { order.push_back(1); });
  // Joining here ensures that the second task is queued before the queue runs, which makes the
  // order 1, 2 certain.
  std::thread([&] { queue.post([&] { order.push_back(2); }); }).join();
  // A zero wait still runs everything already due; the return value is the number of tasks run.
  EXPECT_EQ(queue.run_for(0ms), 2);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(queue.run_for(10ms), 0);  // the delayed task is not due yet
  int ran = 0;
  // Waits in short slices for up to about a second and stops at the first slice that ran
  // something, so a slow machine does not fail the test.
  for (int i = 0; i < 50 && ran == 0; ++i) ran = queue.run_for(20ms);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(TaskQueue, WakesForATaskFromAnotherThreadAndDropsEverythingOnceClosed) {
  TaskQueue queue;
  // A plain bool is enough: the other thread only posts the task, while `run_for` runs it on this
  // thread.
  bool ran = false;
  std::thread poster([&] {
    std::this_thread::sleep_for(30ms);
    queue.post([&] { ran = true; });
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(queue.run_for(5000ms), 1);
  // The task arrives after about 30 ms. Finishing well under the 5 seconds allowed shows that the
  // post woke the waiting queue instead of being noticed at the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4000ms);
  poster.join();
  EXPECT_TRUE(ran);

  bool late = false;
  // This task is queued before the close and the next one after it; neither may run, so closing
  // also discards what was already waiting.
  queue.post([&] { late = true; });
  queue.close();
  queue.post([&] { late = true; });
  EXPECT_EQ(queue.run_for(20ms), 0);
  EXPECT_FALSE(late);
}

}  // namespace
}  // namespace tallyhold::shell::browser_window

namespace tallyhold::app {
namespace {

struct ArgumentCase {
  std::vector<std::string> args;
  // Passed in as a value, so one test build covers programs with and without the WebKit backend.
  bool webkit_built;
  shell::Backend backend;
  std::string browser;
  std::string error;  // a part of it; empty: none expected
};

TEST(ShellArguments, ChoosesTheBackendAndRefusesUnknownValues) {
  using shell::Backend;
  // With no arguments the backend is WebKit where it is built and the browser otherwise. Naming a
  // browser program selects the browser backend by itself, but contradicts an explicit
  // "--shell=webkit". "--automation" passes without an error. In rows that expect an error, the
  // backend and browser columns are not compared.
  const std::vector<ArgumentCase> cases{
      {{"prog"}, true, Backend::webkit, "", ""},
      {{"prog"}, false, Backend::browser, "", ""},
      {{"prog", "--automation"}, true, Backend::webkit, "", ""},
      {{"prog", "--shell=browser"}, true, Backend::browser, "", ""},
      {{"prog", "--shell=webkit"}, true, Backend::webkit, "", ""},
      {{"prog", "--shell=browser", "--browser=/opt/edge"},
       false,
       Backend::browser,
       "/opt/edge",
       ""},
      {{"prog", "--browser=/usr/bin/chromium"}, true, Backend::browser, "/usr/bin/chromium", ""},
      {{"prog", "--shell=gecko"}, true, Backend::webkit, "", "unknown --shell value \"gecko\""},
      {{"prog", "--shell="}, true, Backend::webkit, "", "unknown --shell value"},
      {{"prog", "--shell=webkit"}, false, Backend::webkit, "", "no WebKit window"},
      {{"prog", "--shell=webkit", "--browser=/b"}, true, Backend::webkit, "", "--browser="},
      {{"prog", "--browser="}, true, Backend::webkit, "", "needs the path"},
      {{"prog", "--shell", "browser"}, true, Backend::webkit, "", "needs a value"},
      // The program's own name is never read as an argument.
      {{"--shell=gecko"}, true, Backend::webkit, "", ""},
  };
  for (const auto& c : cases) {
    const auto got = shell_arguments(c.args, c.webkit_built);
    const auto what = ::testing::PrintToString(c.args);
    if (c.error.empty()) {
      EXPECT_EQ(got.error, "") << what;
      EXPECT_EQ(got.choice.backend, c.backend) << what;
      EXPECT_EQ(got.choice.browser, c.browser) << what;
    } else {
      // Only a part of the message is required, so its wording can change around that part.
      EXPECT_NE(got.error.find(c.error), std::string::npos) << what << ": " << got.error;
    }
  }
}

}  // namespace
}  // namespace tallyhold::app
