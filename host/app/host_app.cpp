#include "app/host_app.h"

#include <algorithm>
#include <memory>

#include "app/app_icon.h"
#include "app/app_identity.h"
#include "app/main_window.h"
#include "app/oauth_loopback_command.h"
#include "assets/asset_service.h"
#include "assets/asset_table.h"
#include "bridge/access_rules.h"
#include "bridge/event_hub.h"
#include "bridge/page_scripts.h"
#include "bridge/resource_table.h"
#include "bridge/window_commands.h"

namespace tallyhold::app {

namespace {

// Only test builds let WebKitWebDriver attach; release builds take no
// arguments of their own at all.
bool automation_requested(const std::vector<std::string>& args) {
#ifdef TALLYHOLD_TEST_AUTOMATION
  return std::find(args.begin() + (args.empty() ? 0 : 1), args.end(), "--automation") != args.end();
#else
  (void)args;
  return false;
#endif
}

shell::SchemeResponse serve(std::string_view path) {
  auto asset = assets::serve_asset(assets::embedded_assets(), path);
  return {asset.status, std::move(asset.content_type), std::move(asset.body)};
}

}  // namespace

ExitRequest run_host(const std::vector<std::string>& args) {
  bridge::Dispatcher dispatcher;
  bridge::EventHub* events = nullptr;  // set once the shell exists; main thread only

  shell::ShellConfig config;
  config.app_name = std::string(kProductName);
  config.app_version = std::string(kVersion);
  config.app_identifier = std::string(kIdentifier);
  config.scheme = std::string(kScheme);
  config.serve = serve;
  config.message_handler = std::string(kMessageHandler);
  config.on_message = [&dispatcher](shell::PageMessage message, shell::MessageReply reply) {
    // The shell cannot name the sending frame, so it keeps every frame of
    // another origin out of the main window; what posts there is our page.
    const bridge::Caller caller{message.window_label, message.page_uri, true};
    dispatcher.dispatch(
        caller, message.json,
        bridge::Reply([resolve = reply.resolve](
                          const bridge::Json& result) { resolve(bridge::script_json(result)); },
                      reply.reject));
  };
  config.document_start_script = std::string(bridge::desktop_marker_script());
  config.trusted_label = std::string(bridge::kMainWindowLabel);
  config.trusted_origin = std::string(bridge::kEmbeddedOrigin);
  config.on_page_gone = [&events](std::string_view label) {
    if (events != nullptr) events->forget_window(label);
  };
  config.icon = {kIconSize, app_icon_rgba()};
  config.automation = automation_requested(args);

  auto shell = shell::create_shell(std::move(config));
  bridge::EventHub event_hub(*shell);
  events = &event_hub;
  bridge::ResourceTable resources;
  ExitRequest exit_request;
  auto sign_in_targets = std::make_shared<SignInTargets>(SignInTargets{*shell, event_hub});

  add_app_info_commands(dispatcher);
  add_process_commands(dispatcher, *shell, exit_request);
  add_oauth_loopback_command(dispatcher, shell->poster(), sign_in_targets);
  bridge::add_event_commands(dispatcher, event_hub);
  bridge::add_window_commands(dispatcher, *shell);
  bridge::add_resource_commands(dispatcher, resources);

  shell->open_window(main_window_options());
  shell->run();

  sign_in_targets.reset();
  events = nullptr;
  shell.reset();
  return exit_request;
}

}  // namespace tallyhold::app
