/*
 * Serves the dialog.save call in two stages. The handler checks both arguments and opens the
 * dialog; the choice comes back through a callback, which writes the file and answers. The reply
 * travels inside that callback, so the page's call stays pending until the callback answers it.
 */
#include "app/save_dialog_command.h"

#include <memory>

#include "app/atomic_file.h"

namespace tallyhold::app {

using bridge::CallContext;
using bridge::CommandFailure;
using bridge::Json;
using bridge::Reply;

std::string suggested_file_name(const std::string& name) {
  // The explicit length 2 keeps the NUL in the searched set; without it the view would stop after
  // the slash.
  const bool plain = !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
                     name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
  if (!plain) throw CommandFailure("not a file name: " + name.substr(0, 64));
  return name;
}

void add_save_dialog_command(bridge::Dispatcher& dispatcher, SavePathChooser choose) {
  dispatcher.add("dialog.save", [choose = std::move(choose)](const CallContext& context,
                                                             const Json& args, Reply reply) {
    auto name = suggested_file_name(bridge::string_arg(args, "suggestedName"));
    // Copies of the callback share this one text instead of each duplicating the whole content.
    auto content = std::make_shared<const std::string>(bridge::string_arg(args, "content"));
    try {
      choose(context.window_label, {"Save", std::move(name)},
             [reply, content](std::optional<std::string> path) {
               if (!path) {
                 reply.resolve({{"saved", false}});
                 return;
               }
               try {
                 write_file_atomically(*path, *content);
               } catch (const FileWriteError& failure) {
                 reply.reject(failure.what());
                 return;
               }
               reply.resolve({{"saved", true}, {"path", *path}});
             });
    } catch (const shell::ShellError& failure) {
      throw CommandFailure(failure.what());
    }
  });
}

}  // namespace tallyhold::app
