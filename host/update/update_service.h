#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/channel_hub.h"
#include "bridge/dispatcher.h"
#include "bridge/resource_table.h"
#include "shell/shell.h"
#include "update/background_tasks.h"
#include "update/https_get.h"
#include "update/update_settings.h"

namespace tallyhold::update {

// What the update service works with: its settings, the transport, and the
// running program's file (found by its real path at start-up), which a Linux
// update replaces, and the package that installed that file, if any: the
// package manager updates such a program, so the service offers nothing.
struct UpdateEnvironment {
  UpdateSettings settings;
  HttpsGetter get;
  std::filesystem::path executable;
  std::optional<std::string> installed_by_package = std::nullopt;
  // The program's own start arguments (without its name), which an installer
  // hands to the new version it starts.
  std::vector<std::string> program_arguments = {};
  // Once an installer has started (Windows): has the host close its windows
  // and returns when the host ends (`stopping`); the process then ends with
  // status 0. Empty: the process ends at once, windows and all.
  std::function<void(const std::atomic<bool>& stopping)> close_for_installer = {};
};

// The main-thread objects the service answers through. The host owns them;
// results come back from the background threads by posting to the main
// loop, and are dropped if the host has let go of these by then.
struct UpdateTargets {
  bridge::ResourceTable& resources;
  bridge::ChannelHub& channels;
};

// The update operations of the permission set:
// - update.check: resolves with null (no newer version) or the update's
//   description {rid, currentVersion, version, date, notes, manifest};
// - update.download {rid, onEvent}: downloads and verifies, reporting on the
//   progress channel; the verified installer stays with the update;
// - update.install {rid}: installs what update.download verified;
// - update.download_and_install {rid, onEvent}: both in one call.
// On Linux installing replaces the program file and resolves with null; the
// interface then asks for a restart. Failures reject with their text. A
// program installed by a package: update.check resolves with null without
// asking, and the other operations reject.
void add_update_commands(bridge::Dispatcher& dispatcher, std::weak_ptr<UpdateTargets> targets,
                         shell::PostToMain post, BackgroundTasks& tasks,
                         std::shared_ptr<const UpdateEnvironment> environment);

}  // namespace tallyhold::update
