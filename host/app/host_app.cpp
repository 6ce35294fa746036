#include "app/host_app.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/app_icon.h"
#include "app/app_identity.h"
#include "app/main_window.h"
#include "app/oauth_loopback_command.h"
#include "app/save_dialog_command.h"
#include "app/shell_arguments.h"
#include "asset_table/asset_table.h"
#include "assets/asset_service.h"
#include "bridge/access_rules.h"
#include "bridge/channel_hub.h"
#include "bridge/event_hub.h"
#include "bridge/page_scripts.h"
#include "bridge/resource_table.h"
#include "bridge/window_commands.h"
#include "update/executable_replacement.h"
#include "update/package_ownership.h"
#include "update/update_service.h"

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

// Where dialog.save asks. Test builds take the answer from
// TALLYHOLD_TEST_SAVE_PATH when it is set, because the end-to-end tests cannot
// drive the toolkit's dialog: empty means the dialog was closed, a path ending
// in "/" is a folder the suggested name is saved in, anything else the file.
SavePathChooser save_path_chooser(shell::Shell& shell) {
#ifdef TALLYHOLD_TEST_AUTOMATION
  if (const char* answer = std::getenv("TALLYHOLD_TEST_SAVE_PATH")) {
    return [&shell, answer = std::string(answer)](std::string_view label,
                                                  const shell::SaveDialogOptions& options,
                                                  shell::SaveChoice done) {
      if (!shell.has_window(label))
        throw shell::ShellError("no window labelled " + std::string(label));
      std::optional<std::string> path;
      if (answer.ends_with('/')) {
        path = answer + options.suggested_name;
      } else if (!answer.empty()) {
        path = answer;
      }
      shell.poster()([done = std::move(done), path] { done(path); });
    };
  }
#endif
  return
      [&shell](std::string_view label, const shell::SaveDialogOptions& options,
               shell::SaveChoice done) { shell.choose_save_path(label, options, std::move(done)); };
}

shell::SchemeResponse serve(std::string_view path) {
  auto asset = assets::serve_asset(assets::embedded_assets(), path);
  return {asset.status, std::move(asset.content_type), std::move(asset.body)};
}

// After an installer started: the windows close as on quit (a browser window
// would outlive the process otherwise), then the program ends with status 0.
void close_for_installer(shell::Shell& shell, ExitRequest& exit_request,
                         const std::atomic<bool>& stopping) {
  shell.poster()([&shell, &exit_request] {
    exit_request = ExitRequest{false, 0};
    shell.quit();
  });
  while (!stopping) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::shared_ptr<const update::UpdateEnvironment> update_environment(const ProgramStart& start,
                                                                    shell::Shell& shell,
                                                                    ExitRequest& exit_request) {
  std::optional<std::string> package;
#ifndef _WIN32  // no package manager owns a Windows program
  if (update::installed_by_package(start.executable, kPackageName)) {
    package = std::string(kPackageName);
    std::fprintf(
        stderr,
        "self-update is off: %s belongs to the package %s, so the package manager updates it\n",
        start.executable.c_str(), package->c_str());
  }
#endif
  std::vector<std::string> program_arguments;
  if (start.args.size() > 1) program_arguments.assign(start.args.begin() + 1, start.args.end());
  return std::make_shared<const update::UpdateEnvironment>(
      update::UpdateEnvironment{update::compiled_update_settings(app_version()), update::https_get,
                                start.executable, std::move(package), std::move(program_arguments),
                                [&shell, &exit_request](const std::atomic<bool>& stopping) {
                                  close_for_installer(shell, exit_request, stopping);
                                }});
}

}  // namespace

ExitRequest run_host(const ProgramStart& start) {
  const auto& args = start.args;
  const auto chosen = shell_arguments(args, shell::webkit_backend_built());
  if (!chosen.error.empty()) throw shell::ShellError(chosen.error);
  bridge::Dispatcher dispatcher;
  // Set once the shell exists; main thread only.
  bridge::EventHub* events = nullptr;
  bridge::ChannelHub* channels = nullptr;

  shell::ShellConfig config;
  config.app_name = std::string(kProductName);
  config.app_version = std::string(app_version());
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
  config.on_page_gone = [&events, &channels](std::string_view label) {
    if (events != nullptr) events->forget_window(label);
    if (channels != nullptr) channels->forget_window(label);
  };
  config.icon = {kIconSize, app_icon_rgba()};
  config.automation = automation_requested(args);

  auto shell = shell::create_shell(std::move(config), chosen.choice);
  bridge::EventHub event_hub(*shell);
  events = &event_hub;
  bridge::ChannelHub channel_hub(*shell);
  channels = &channel_hub;
  bridge::ResourceTable resources;
  ExitRequest exit_request;
  auto sign_in_targets = std::make_shared<SignInTargets>(SignInTargets{*shell, event_hub});
  auto update_targets =
      std::make_shared<update::UpdateTargets>(update::UpdateTargets{resources, channel_hub});
  update::BackgroundTasks update_tasks;

  // In the order of the start-up: the update service, the process service,
  // the program's own command; then the bridge's own operations. An update
  // killed mid-way left its partial file beside the program; it goes now.
  for (const auto& leftover : update::remove_stale_staged_files(start.executable)) {
    std::fprintf(stderr, "removed the partial update %s\n", leftover.string().c_str());
  }
  update::add_update_commands(dispatcher, update_targets, shell->poster(), update_tasks,
                              update_environment(start, *shell, exit_request));
  add_app_info_commands(dispatcher);
  add_process_commands(dispatcher, *shell, exit_request);
  add_oauth_loopback_command(dispatcher, shell->poster(), sign_in_targets);
  bridge::add_event_commands(dispatcher, event_hub);
  bridge::add_window_commands(dispatcher, *shell);
  bridge::add_resource_commands(dispatcher, resources);
  add_save_dialog_command(dispatcher, save_path_chooser(*shell));

  shell->open_window(main_window_options());
  std::string start_failure;
  try {
    shell->run();
  } catch (const shell::ShellError& failure) {
    start_failure = failure.what();
  }

  sign_in_targets.reset();
  update_targets.reset();
  events = nullptr;
  channels = nullptr;
  shell.reset();
  if (!start_failure.empty()) throw shell::ShellError(start_failure);
  return exit_request;
}

}  // namespace tallyhold::app
