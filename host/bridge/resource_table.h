#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <typeindex>

#include "bridge/dispatcher.h"

namespace tallyhold::bridge {

// Objects the host keeps between calls, named to the page by a number. Each
// remembers its type, so an id the page sends back finds an object only as
// the kind it was added as. Main thread only.
class ResourceTable {
 public:
  template <typename T>
  std::uint64_t add(std::shared_ptr<T> resource) {
    const auto id = next_id_++;
    resources_.emplace(id, Entry{std::move(resource), std::type_index(typeid(T))});
    return id;
  }

  // Null when nothing of type T bears that id.
  template <typename T>
  std::shared_ptr<T> find(std::uint64_t id) const {
    const auto found = resources_.find(id);
    if (found == resources_.end() || found->second.type != std::type_index(typeid(T))) {
      return nullptr;
    }
    return std::static_pointer_cast<T>(found->second.object);
  }

  // False when nothing bears that id (never added, or already released).
  bool release(std::uint64_t id);

 private:
  struct Entry {
    std::shared_ptr<void> object;
    std::type_index type;
  };
  std::map<std::uint64_t, Entry> resources_;
  std::uint64_t next_id_ = 1;
};

// resources.close {rid}: releases one resource.
void add_resource_commands(Dispatcher& dispatcher, ResourceTable& resources);

}  // namespace tallyhold::bridge
