/*
 * Registers the page's commands for program information and for ending the process. Exit and
 * restart do not end anything themselves: they record the wish in the caller's ExitRequest and
 * post a quit to the main loop, and run_host returns that record once the loop is over. The
 * handlers keep references to the shell and the record, so both must outlive every dispatched
 * call.
 */
#include "app/app_commands.h"

#include "app/app_identity.h"

namespace tallyhold::app {

using bridge::answer_now;
using bridge::CallContext;
using bridge::Json;

void add_app_info_commands(bridge::Dispatcher& dispatcher) {
  dispatcher.add("app.name", answer_now([](const CallContext&, const Json&) {
                   return Json(std::string(kProductName));
                 }));
  dispatcher.add("app.version", answer_now([](const CallContext&, const Json&) {
                   return Json(std::string(app_version()));
                 }));
  dispatcher.add("app.identifier", answer_now([](const CallContext&, const Json&) {
                   return Json(std::string(kIdentifier));
                 }));
}

void add_process_commands(bridge::Dispatcher& dispatcher, shell::Shell& shell,
                          ExitRequest& exit_request) {
  const auto end_loop = [&shell] {
    // Posted, so the page's answer leaves before its window goes.
    shell.poster()([&shell] { shell.quit(); });
  };
  dispatcher.add("process.exit",
                 answer_now([&exit_request, end_loop](const CallContext&, const Json& args) {
                   // A call without "code" counts as 0. The type is checked before the value is
                   // converted, so "3" and -1 are both refused while 255 passes; a POSIX exit
                   // status keeps only eight bits, and 256 would read as 0.
                   const auto code = args.value("code", Json(0));
                   if (!code.is_number_integer() || code.get<std::int64_t>() < 0 ||
                       code.get<std::int64_t>() > 255) {
                     throw bridge::CommandFailure("an exit code is a whole number from 0 to 255");
                   }
                   // Recorded before the quit is posted, so the loop cannot end with the old
                   // value; a later exit or restart call overwrites it.
                   exit_request = {false, code.get<int>()};
                   end_loop();
                   return Json(nullptr);
                 }));
  dispatcher.add("process.restart",
                 answer_now([&exit_request, end_loop](const CallContext&, const Json&) {
                   exit_request = {true, 0};
                   end_loop();
                   return Json(nullptr);
                 }));
}

}  // namespace tallyhold::app
