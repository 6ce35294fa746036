#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.h"
#include "shell/shell.h"

namespace tallyhold::app {

// Asks where to save over the window labelled `label` (Shell::choose_save_path,
// or a stand-in in test builds).
using SavePathChooser = std::function<void(
    std::string_view label, const shell::SaveDialogOptions& options, shell::SaveChoice done)>;

// A file name a page may suggest: not empty, at most 255 bytes, no folder
// separator, no NUL, not "." or "..". Throws CommandFailure otherwise.
std::string suggested_file_name(const std::string& name);

// dialog.save {suggestedName, content}: asks where to save, then writes the
// text there whole or not at all. Resolves {saved: false} when the dialog was
// closed, {saved: true, path} once written; a failed write rejects with its reason.
void add_save_dialog_command(bridge::Dispatcher& dispatcher, SavePathChooser choose);

}  // namespace tallyhold::app
