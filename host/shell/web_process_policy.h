#pragma once

#include <string>

namespace tallyhold::shell {

// Why a window's web process went away.
enum class WebProcessEnd { crashed, exceeded_memory_limit, ended_by_host };

// What the shell does about it.
enum class WebProcessAction {
  nothing,       // the host ended it on purpose
  reload,        // the page had loaded: load it again (a fresh web process)
  close_window,  // a further window whose page never loaded
  fail_start,    // the main window's page never loaded: running the application failed
};

struct WebProcessLoss {
  bool main_window = false;  // the window labelled with the shell's trusted label
  bool page_loaded = false;  // its page finished loading since the last (re)load
  WebProcessEnd end = WebProcessEnd::crashed;
};

// A page that had loaded is reloaded, once: if the process dies again before
// the reloaded page has finished loading, that counts as a failure at start.
// A main window that never showed its page is a start-up failure (fatal); a
// further window that never did (the sign-in window) is closed.
WebProcessAction after_web_process_loss(const WebProcessLoss& loss);

// "crashed", "ran out of memory": for the messages about it.
std::string describe(WebProcessEnd end);

}  // namespace tallyhold::shell
