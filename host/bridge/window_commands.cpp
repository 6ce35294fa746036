/*
 * Turns the page's window.create arguments into options for the shell and opens the window. Label
 * and address are required; the rest fall back to defaults when missing or null, while a value of
 * the wrong type fails the call. All these arguments are read before the shell is asked, so a bad
 * one opens nothing.
 */
#include "bridge/window_commands.h"

#include "bridge/access_rules.h"

namespace tallyhold::bridge {

namespace {

constexpr int kLargestSide = 16384;

int side(const Json& args, std::string_view name, int fallback) {
  const auto member = args.find(name);
  if (member == args.end() || member->is_null()) return fallback;
  if (!member->is_number()) throw CommandFailure("not a window size: " + std::string(name));
  const double value = member->get<double>();
  // Written as a negated range so that NaN is refused too; 0.5 fails, as the limit is tested
  // before the fraction is dropped.
  if (!(value >= 1 && value <= kLargestSide)) {
    throw CommandFailure("window size out of range: " + std::string(name));
  }
  // Drops the fraction: 1280.9 becomes 1280.
  return static_cast<int>(value);
}

std::string optional_text(const Json& args, std::string_view name) {
  const auto member = args.find(name);
  if (member == args.end() || member->is_null()) return {};
  if (!member->is_string()) throw CommandFailure("not a text: " + std::string(name));
  return member->get<std::string>();
}

// A further window may show the web or the embedded interface, never local
// files or other schemes that would give its page more reach.
bool allowed_address(const std::string& url) {
  const auto origin = origin_of(url);
  return origin.starts_with("https://") || origin.starts_with("http://") ||
         origin == kEmbeddedOrigin;
}

}  // namespace

shell::WindowOptions window_options_from(const Json& args) {
  shell::WindowOptions options;
  options.label = string_arg(args, "label");
  if (options.label.empty()) throw CommandFailure("a window needs a label");
  options.url = string_arg(args, "url");
  if (!allowed_address(options.url)) {
    throw CommandFailure("a window can only open an http or https address");
  }
  options.title = optional_text(args, "title");
  options.inner_size = {side(args, "width", 1280), side(args, "height", 800)};
  options.center = bool_arg(args, "center", true);
  options.resizable = bool_arg(args, "resizable", true);
  options.user_agent = optional_text(args, "userAgent");
  return options;
}

void add_window_commands(Dispatcher& dispatcher, shell::Shell& shell) {
  dispatcher.add(
      "window.create", answer_now([&shell](const CallContext&, const Json& args) {
        const auto options = window_options_from(args);
        // Tested ahead of opening so that the failure can name the label in use.
        if (shell.has_window(options.label)) {
          throw CommandFailure("a window labelled \"" + options.label + "\" already exists");
        }
        try {
          shell.open_window(options);
        } catch (const shell::ShellError& error) {
          throw CommandFailure(error.what());
        }
        return Json(nullptr);
      }));
}

}  // namespace tallyhold::bridge
