#include "app/shell_arguments.h"

#include <optional>
#include <string_view>

namespace tallyhold::app {

ShellArguments shell_arguments(const std::vector<std::string>& args, bool webkit_built) {
  constexpr std::string_view kShell = "--shell=";
  constexpr std::string_view kBrowser = "--browser=";
  ShellArguments out;
  std::optional<std::string> shell;
  std::optional<std::string> browser;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--shell" || arg == "--browser") {
      out.error = std::string(arg) + " needs a value: " + std::string(arg) + "=…";
      return out;
    }
    if (arg.starts_with(kShell)) shell = std::string(arg.substr(kShell.size()));
    if (arg.starts_with(kBrowser)) browser = std::string(arg.substr(kBrowser.size()));
  }
  if (browser && browser->empty()) {
    out.error = "--browser= needs the path of a browser program";
    return out;
  }
  if (shell && *shell != "webkit" && *shell != "browser") {
    out.error = "unknown --shell value \"" + *shell + "\": use --shell=webkit or --shell=browser";
    return out;
  }
  if (shell && *shell == "webkit" && !webkit_built) {
    out.error = "this build has no WebKit window: use --shell=browser";
    return out;
  }
  if (shell && *shell == "webkit" && browser) {
    out.error = "--browser= is for --shell=browser";
    return out;
  }
  const bool use_browser = shell ? *shell == "browser" : (browser.has_value() || !webkit_built);
  out.choice.backend = use_browser ? shell::Backend::browser : shell::Backend::webkit;
  out.choice.browser = browser.value_or("");
  return out;
}

}  // namespace tallyhold::app
