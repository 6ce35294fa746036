#include "bridge/resource_table.h"

namespace tallyhold::bridge {

std::uint64_t ResourceTable::add(std::shared_ptr<void> resource) {
  const auto id = next_id_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

std::shared_ptr<void> ResourceTable::find(std::uint64_t id) const {
  const auto found = resources_.find(id);
  return found == resources_.end() ? nullptr : found->second;
}

bool ResourceTable::release(std::uint64_t id) { return resources_.erase(id) > 0; }

void add_resource_commands(Dispatcher& dispatcher, ResourceTable& resources) {
  dispatcher.add("resources.close", answer_now([&resources](const CallContext&, const Json& args) {
                   const auto id = integer_arg(args, "rid");
                   if (id <= 0 || !resources.release(static_cast<std::uint64_t>(id))) {
                     throw CommandFailure("no host resource with id " + std::to_string(id));
                   }
                   return Json(nullptr);
                 }));
}

}  // namespace tallyhold::bridge
