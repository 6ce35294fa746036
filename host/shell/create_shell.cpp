/*
 * Picks the window backend at run time: the browser one is compiled in either way, while the
 * WebKit one needs TALLYHOLD_SHELL_WEBKIT, and a build without it throws for any choice but the
 * browser.
 */
#include "shell/browser_window/browser_shell.h"
#include "shell/shell.h"

#ifdef TALLYHOLD_SHELL_WEBKIT
#include "shell/gtk_webkit/gtk_webkit_shell.h"
#endif

namespace tallyhold::shell {

bool webkit_backend_built() {
#ifdef TALLYHOLD_SHELL_WEBKIT
  return true;
#else
  return false;
#endif
}

std::unique_ptr<Shell> create_shell(ShellConfig config, const ShellChoice& choice) {
  if (choice.backend == Backend::browser) {
    return std::make_unique<browser_window::BrowserShell>(std::move(config), choice.browser);
  }
#ifdef TALLYHOLD_SHELL_WEBKIT
  return std::make_unique<gtk_webkit::GtkWebKitShell>(std::move(config));
#else
  throw ShellError("this build has no WebKit window; use --shell=browser");
#endif
}

}  // namespace tallyhold::shell
