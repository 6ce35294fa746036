#include "bridge/resource_table.h"

#include <gtest/gtest.h>

#include "call_recorder.h"

namespace tallyhold::bridge {
namespace {

using testing::call_json;
using testing::CallRecorder;

TEST(ResourceTable, KeepsObjectsUntilReleased) {
  ResourceTable table;
  auto update = std::make_shared<int>(42);
  std::weak_ptr<int> watch = update;
  const auto id = table.add(std::move(update));
  const auto other = table.add(std::make_shared<int>(1));
  EXPECT_NE(id, other);
  EXPECT_EQ(*std::static_pointer_cast<int>(table.find(id)), 42);

  EXPECT_TRUE(table.release(id));
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(table.find(id), nullptr);
  EXPECT_FALSE(table.release(id));
  EXPECT_NE(table.find(other), nullptr);
}

TEST(ResourceTable, CloseCommandReleasesOrRejects) {
  ResourceTable table;
  Dispatcher dispatcher;
  add_resource_commands(dispatcher, table);
  const auto id = table.add(std::make_shared<int>(1));
  const Caller main{"main", "tallyhold://app/", true};

  CallRecorder closed;
  dispatcher.dispatch(main, call_json("resources.close", {{"rid", id}}), closed.reply());
  EXPECT_EQ(closed.result, Json(nullptr));

  CallRecorder again;
  dispatcher.dispatch(main, call_json("resources.close", {{"rid", id}}), again.reply());
  EXPECT_EQ(again.failure, "no host resource with id " + std::to_string(id));
}

}  // namespace
}  // namespace tallyhold::bridge
