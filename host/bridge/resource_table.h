#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "bridge/dispatcher.h"

namespace tallyhold::bridge {

// Objects the host keeps between calls, named to the page by a number.
// Main thread only.
class ResourceTable {
 public:
  std::uint64_t add(std::shared_ptr<void> resource);
  std::shared_ptr<void> find(std::uint64_t id) const;
  // False when nothing bears that id (never added, or already released).
  bool release(std::uint64_t id);

 private:
  std::map<std::uint64_t, std::shared_ptr<void>> resources_;
  std::uint64_t next_id_ = 1;
};

// resources.close {rid}: releases one resource.
void add_resource_commands(Dispatcher& dispatcher, ResourceTable& resources);

}  // namespace tallyhold::bridge
