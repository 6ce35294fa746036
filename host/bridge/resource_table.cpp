/*
 * Lets a page give up a host object by number; only the table's reference is dropped, so a holder
 * elsewhere keeps the object alive.
 */
#include "bridge/resource_table.h"

namespace tallyhold::bridge {

bool ResourceTable::release(std::uint64_t id) { return resources_.erase(id) > 0; }

void add_resource_commands(Dispatcher& dispatcher, ResourceTable& resources) {
  dispatcher.add("resources.close", answer_now([&resources](const CallContext&, const Json& args) {
                   const auto id = integer_arg(args, "rid");
                   // Negative ids are refused before the cast could wrap them.
                   if (id <= 0 || !resources.release(static_cast<std::uint64_t>(id))) {
                     throw CommandFailure("no host resource with id " + std::to_string(id));
                   }
                   return Json(nullptr);
                 }));
}

}  // namespace tallyhold::bridge
