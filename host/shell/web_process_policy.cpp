/*
 * Maps the loss of a web process to the shell's reaction, and its cause to words for messages.
 */
#include "shell/web_process_policy.h"

namespace tallyhold::shell {

WebProcessAction after_web_process_loss(const WebProcessLoss& loss) {
  // Checked first, so a process the host ended never triggers a reload, even for a loaded page.
  if (loss.end == WebProcessEnd::ended_by_host) return WebProcessAction::nothing;
  if (loss.page_loaded) return WebProcessAction::reload;
  return loss.main_window ? WebProcessAction::fail_start : WebProcessAction::close_window;
}

std::string describe(WebProcessEnd end) {
  switch (end) {
    case WebProcessEnd::crashed:
      return "crashed";
    case WebProcessEnd::exceeded_memory_limit:
      return "went over its memory limit";
    case WebProcessEnd::ended_by_host:
      return "was ended by the host";
  }
  return "ended";
}

}  // namespace tallyhold::shell
