#pragma once

#include <memory>

#include "bridge/dispatcher.h"
#include "bridge/event_hub.h"
#include "shell/shell.h"

namespace tallyhold::app {

// Label of the sign-in window the interface opens; the receiver closes it.
inline constexpr std::string_view kSignInWindowLabel = "oauth";

// What the receiver thread reaches, once posted back to the main loop. The
// host holds it; the receiver only keeps a weak reference, so a redirect that
// arrives while the host is shutting down does nothing.
struct SignInTargets {
  shell::Shell& shell;
  bridge::EventHub& events;
};

// oauth_loopback: starts a one-shot receiver on a free loopback port and
// resolves with the port. When the redirect arrives it emits "oauth-token"
// to every page (if the redirect carried a token) and closes the sign-in
// window, both on the main loop.
void add_oauth_loopback_command(bridge::Dispatcher& dispatcher, shell::PostToMain post,
                                std::weak_ptr<SignInTargets> targets);

}  // namespace tallyhold::app
