/*
 * Describes the main window to the shell, combining the program's identity with fixed sizes.
 */
#include "app/main_window.h"

#include "app/app_identity.h"
#include "bridge/access_rules.h"

namespace tallyhold::app {

shell::WindowOptions main_window_options() {
  shell::WindowOptions options;
  // run_host gives the shell this same constant as its trusted label, so the two must stay equal.
  options.label = std::string(bridge::kMainWindowLabel);
  options.url = std::string(kStartPageUrl);
  options.title = std::string(kProductName);
  options.inner_size = {1280, 800};
  options.min_inner_size = shell::Size{960, 600};
  options.center = true;
  options.resizable = true;
  return options;
}

}  // namespace tallyhold::app
