/*
 * Connects the loopback receiver to the main loop: its callbacks touch no window or page directly,
 * but post tasks that do. The command itself answers at once with the port, long before a redirect
 * may arrive.
 */
#include "app/oauth_loopback_command.h"

#include "loopback/loopback_receiver.h"

namespace tallyhold::app {

void add_oauth_loopback_command(bridge::Dispatcher& dispatcher, shell::PostToMain post,
                                std::weak_ptr<SignInTargets> targets) {
  dispatcher.add(
      "oauth_loopback",
      bridge::answer_now([post, targets](const bridge::CallContext&, const bridge::Json&) {
        auto on_token = [post, targets](std::string token) {
          post([targets, token = std::move(token)] {
            // Locked inside the posted task, not before posting, because run_host may drop the
            // targets while the task waits.
            if (const auto live = targets.lock()) live->events.emit("oauth-token", token);
          });
        };
        // Posted after the token, so pages hear the event before the window goes.
        auto on_finished = [post, targets] {
          post([targets] {
            if (const auto live = targets.lock()) {
              live->shell.close_window(kSignInWindowLabel);
            }
          });
        };
        const auto started = start_loopback_receiver(std::move(on_token), std::move(on_finished));
        // A receiver that could not start fails the command, so the page gets the reason instead
        // of a port.
        if (!started.error.empty()) throw bridge::CommandFailure(started.error);
        return bridge::Json(started.port);
      }));
}

}  // namespace tallyhold::app
