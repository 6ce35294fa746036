/*
 * Checks a table that holds shared objects of mixed types under ids, first directly and then
 * through the resources.close command. An id works only with the type it was added as, and only
 * until it is released.
 */
#include "bridge/resource_table.h"

#include <gtest/gtest.h>

#include <string>

#include "call_recorder.h"

namespace tallyhold::bridge {
namespace {

using testing::call_json;
using testing::CallRecorder;

TEST(ResourceTable, KeepsObjectsUntilReleased) {
  ResourceTable table;
  auto update = std::make_shared<int>(42);
  // A weak pointer does not keep the object alive. As update is moved into the table, the table is
  // the sole owner, and expiry after release proves that it let go.
  std::weak_ptr<int> watch = update;
  const auto id = table.add(std::move(update));
  const auto other = table.add(std::make_shared<int>(1));
  EXPECT_NE(id, other);
  EXPECT_EQ(*table.find<int>(id), 42);

  EXPECT_TRUE(table.release(id));
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(table.find<int>(id), nullptr);
  EXPECT_FALSE(table.release(id));
  EXPECT_NE(table.find<int>(other), nullptr);
}

TEST(ResourceTable, AnIdFindsItsObjectOnlyAsTheKindItWasAddedAs) {
  ResourceTable table;
  const auto number = table.add(std::make_shared<int>(7));
  const auto text = table.add(std::make_shared<std::string>("pending"));
  // Asking for the wrong type gives null, the same answer as for a released id.
  EXPECT_EQ(table.find<std::string>(number), nullptr);
  EXPECT_EQ(table.find<int>(text), nullptr);
  EXPECT_EQ(*table.find<std::string>(text), "pending");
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
  // Closing twice is an error for the page, whereas release itself merely returns false.
  dispatcher.dispatch(main, call_json("resources.close", {{"rid", id}}), again.reply());
  EXPECT_EQ(again.failure, "no host resource with id " + std::to_string(id));
}

}  // namespace
}  // namespace tallyhold::bridge
