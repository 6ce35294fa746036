/*
 * Decides which browser to start, where its window goes and what its command line says; the only
 * look at the outside world is the is_program callback. Programs found with find_on_path can feed
 * choose_browser. A page's report passes through read_measurement into place_window, whose size
 * and position fit the window fields of BrowserLaunch, and browser_arguments turns those into
 * switches. The two parsers, read_measurement and parse_port_file, answer unusable input with an
 * empty optional.
 */
#include "shell/browser_window/browser_launch.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace tallyhold::shell::browser_window {

std::vector<std::string> linux_browser_names() {
  return {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"};
}

// With ':' the list "/usr/bin::/opt/b/" and the name "x" give "/usr/bin/x" and then "/opt/b/x".
// The empty entry is skipped, so it does not stand for the current folder as it does in a shell.
std::optional<std::string> find_on_path(std::string_view name, std::string_view path_list,
                                        char separator,
                                        const std::function<bool(const std::string&)>& is_program) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    const std::string direct(name);
    return is_program(direct) ? std::optional<std::string>(direct) : std::nullopt;
  }
  while (true) {
    const auto end = path_list.find(separator);
    const auto folder = path_list.substr(0, end);
    if (!folder.empty()) {
      std::string candidate(folder);
      if (candidate.back() != '/' && candidate.back() != '\\') candidate += '/';
      candidate += name;
      if (is_program(candidate)) return candidate;
    }
    if (end == std::string_view::npos) return std::nullopt;
    path_list.remove_prefix(end + 1);
  }
}

std::optional<std::string> choose_browser(std::string_view setting, std::string_view environment,
                                          const std::vector<std::string>& found) {
  if (!setting.empty()) return std::string(setting);
  if (!environment.empty()) return std::string(environment);
  if (!found.empty()) return found.front();
  return std::nullopt;
}

bool is_folder_safe_label(std::string_view label) {
  if (label.empty() || label.size() > 64) return false;
  // Dots are refused, so ".." fails as well as any slash, and UTF-8 letters beyond ASCII fail
  // because their bytes are 0x80 and above.
  return std::all_of(label.begin(), label.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

// There is no quoting, so a word cannot hold a space. For " a  b" the result is "a" and "b": a
// find result of 0 marks an empty word.
std::vector<std::string> split_arguments(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto end = text.find(' ');
    if (end != 0) out.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::optional<Measurement> read_measurement(const nlohmann::json& message) {
  if (!message.is_object()) return std::nullopt;
  // An empty vector stands for every kind of failure, which works because the counts asked for are
  // never 0. The range check comes before the narrowing to int and keeps the measured numbers
  // small for the sums in place_window.
  const auto numbers = [&message](const char* name, std::size_t count) {
    std::vector<int> out;
    const auto found = message.find(name);
    if (found == message.end() || !found->is_array() || found->size() != count) return out;
    for (const auto& value : *found) {
      if (!value.is_number_integer()) return std::vector<int>{};
      const auto number = value.get<long long>();
      if (number < -100000 || number > 100000) return std::vector<int>{};
      out.push_back(static_cast<int>(number));
    }
    return out;
  };
  const auto frame = numbers("frame", 2);
  const auto screen = numbers("screen", 4);
  if (frame.empty() || screen.empty()) return std::nullopt;
  // A frame is a few borders and a title bar; a screen has room for a window.
  if (frame[0] < 0 || frame[1] < 0 || frame[0] > 400 || frame[1] > 400) return std::nullopt;
  if (screen[2] < 100 || screen[3] < 100) return std::nullopt;
  return Measurement{{frame[0], frame[1]}, {screen[0], screen[1]}, {screen[2], screen[3]}};
}

// For an inner size of 1000x700, a 16x39 frame and a 1920x1040 screen at 0,0, the outer size is
// 1016x739 and the position 452,150. A window larger than the screen is put at the screen's
// origin, so its top left corner stays visible.
Placement place_window(Size inner, bool center, const std::optional<Measurement>& measured) {
  if (!measured) return {inner, std::nullopt};
  const Size outer{inner.width + measured->frame.width, inner.height + measured->frame.height};
  if (!center) return {outer, std::nullopt};
  const auto middle = [](int origin, int room, int size) {
    return origin + std::max(0, (room - size) / 2);
  };
  return {outer, Point{middle(measured->screen_origin.x, measured->screen.width, outer.width),
                       middle(measured->screen_origin.y, measured->screen.height, outer.height)}};
}

std::vector<std::string> browser_arguments(const BrowserLaunch& launch) {
  std::vector<std::string> args{
      "--app=" + launch.url,
      "--user-data-dir=" + launch.profile_folder,
      "--window-size=" + std::to_string(launch.window_size.width) + "," +
          std::to_string(launch.window_size.height),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
  };
  if (launch.window_position) {
    args.push_back("--window-position=" + std::to_string(launch.window_position->x) + "," +
                   std::to_string(launch.window_position->y));
  }
  if (!launch.user_agent.empty()) args.push_back("--user-agent=" + launch.user_agent);
  if (launch.private_window) args.emplace_back("--incognito");
  if (launch.remote_debugging) args.emplace_back("--remote-debugging-port=0");
  // Last, since Chromium lets a later switch replace an earlier one of the same name.
  args.insert(args.end(), launch.extra.begin(), launch.extra.end());
  return args;
}

// Only trailing white space is trimmed, which takes off the newline port_file_text adds; a leading
// space is refused. At most five digits reach stoul, so the number cannot overflow there, and
// "99999" falls to the range check.
std::optional<std::uint16_t> parse_port_file(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  if (text.empty() || text.size() > 5) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(),
                   [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return std::nullopt;
  }
  const auto value = std::stoul(std::string(text));
  if (value < 1024 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string port_file_text(std::uint16_t port) { return std::to_string(port) + "\n"; }

}  // namespace tallyhold::shell::browser_window
