#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

// Which browser shows the windows and how it is started. Pure: the caller
// looks at the disk and the registry.
namespace tallyhold::shell::browser_window {

// Browsers tried on PATH on Linux, in this order.
std::vector<std::string> linux_browser_names();

// The program `name` in the PATH-style list `path_list` (entries split at
// `separator`) for which `is_program` holds, or nothing. A name with a
// slash is taken as it is.
std::optional<std::string> find_on_path(std::string_view name, std::string_view path_list,
                                        char separator,
                                        const std::function<bool(const std::string&)>& is_program);

// The browser to use: the --browser setting, else TALLYHOLD_BROWSER, else
// the first found of the platform's own list. Nothing when there is none.
std::optional<std::string> choose_browser(std::string_view setting, std::string_view environment,
                                          const std::vector<std::string>& found);

// A window's label names its profile folder: 1 to 64 ASCII letters, digits,
// '-' and '_', so no label reaches outside the profiles' folder.
bool is_folder_safe_label(std::string_view label);

// Space-separated words of TALLYHOLD_BROWSER_ARGS; empty words dropped.
std::vector<std::string> split_arguments(std::string_view text);

struct Point {
  int x = 0;
  int y = 0;
};

// What a page of ours measured in its window: the frame the browser draws
// around the page, and the screen's work area.
struct Measurement {
  Size frame;
  Point screen_origin;
  Size screen;
};

// The measurement a page reported ({"frame": [w, h], "screen": [left, top,
// w, h]}), or nothing when it is not one of sane numbers.
std::optional<Measurement> read_measurement(const nlohmann::json& message);

struct Placement {
  Size outer;                     // --window-size is the outer size
  std::optional<Point> position;  // where a centred window goes, once known
};

// Where a window of `inner` size goes: without a measurement (the first
// window) the inner size stands in for the outer one and the browser places
// it; the page then corrects it.
Placement place_window(Size inner, bool center, const std::optional<Measurement>& measured);

struct BrowserLaunch {
  std::string url;
  std::string profile_folder;
  Size window_size;
  std::optional<Point> window_position;
  std::string user_agent;  // empty: the browser's own
  // Nothing the page does is written to the profile: for other sites' pages,
  // such as the sign-in, whose return address carries the token.
  bool private_window = false;
  bool remote_debugging = false;  // test builds' main window: a CDP port chosen by the browser
  std::vector<std::string> extra;
};

// The browser's arguments (without the program itself): an application
// window on its own profile, quiet about first runs, updates and sync.
std::vector<std::string> browser_arguments(const BrowserLaunch& launch);

// The port kept in the installation's port file, or nothing when the text is
// not a single number of an unprivileged port.
std::optional<std::uint16_t> parse_port_file(std::string_view text);
std::string port_file_text(std::uint16_t port);

}  // namespace tallyhold::shell::browser_window
