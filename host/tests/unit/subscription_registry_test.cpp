/*
 * Tests the bookkeeping of which window listens to which event, without a shell or dispatcher.
 * Each listen gets its own id, and the lookups return pairs of window and id for an event, across
 * windows or within one. Subscriptions end singly through unlisten or together when their window
 * is forgotten.
 */
#include "bridge/subscription_registry.h"

#include <gtest/gtest.h>

namespace tallyhold::bridge {
namespace {

using Target = SubscriptionRegistry::Target;

TEST(SubscriptionRegistry, DeliversToEverySubscriptionOfTheEvent) {
  SubscriptionRegistry registry;
  const auto first = registry.listen("main", "oauth-token");
  const auto second = registry.listen("main", "oauth-token");
  const auto other_event = registry.listen("main", "theme");
  const auto other_window = registry.listen("oauth", "oauth-token");

  EXPECT_NE(first, second);
  // Vectors compare element by element, so the sequence counts too; here it is that of the listen
  // calls.
  EXPECT_EQ(registry.targets("oauth-token"),
            (std::vector<Target>{{"main", first}, {"main", second}, {"oauth", other_window}}));
  EXPECT_EQ(registry.targets_in("main", "oauth-token"),
            (std::vector<Target>{{"main", first}, {"main", second}}));
  EXPECT_EQ(registry.targets("theme"), (std::vector<Target>{{"main", other_event}}));
  EXPECT_TRUE(registry.targets("nobody-listens").empty());
  EXPECT_TRUE(registry.targets_in("elsewhere", "oauth-token").empty());
}

TEST(SubscriptionRegistry, UnlistenEndsOnlyThatSubscriptionOfThatWindow) {
  SubscriptionRegistry registry;
  const auto kept = registry.listen("main", "oauth-token");
  const auto ended = registry.listen("main", "oauth-token");

  // Window, event and id must all match. The two misses must leave the subscription in place, or
  // the matching call after them would return false.
  EXPECT_FALSE(registry.unlisten("oauth", "oauth-token", ended));  // not that window's
  EXPECT_FALSE(registry.unlisten("main", "theme", ended));         // not that event
  EXPECT_TRUE(registry.unlisten("main", "oauth-token", ended));
  EXPECT_FALSE(registry.unlisten("main", "oauth-token", ended));  // already ended
  EXPECT_EQ(registry.targets("oauth-token"), (std::vector<Target>{{"main", kept}}));
}

TEST(SubscriptionRegistry, ForgettingAWindowEndsItsSubscriptionsAndIdsAreNotReused) {
  SubscriptionRegistry registry;
  const auto gone = registry.listen("main", "oauth-token");
  const auto stays = registry.listen("oauth", "oauth-token");
  registry.forget_window("main");
  // Forgetting a window that has no subscriptions has no effect.
  registry.forget_window("never-opened");

  EXPECT_EQ(registry.targets("oauth-token"), (std::vector<Target>{{"oauth", stays}}));
  const auto after_reload = registry.listen("main", "oauth-token");
  // Ids keep rising, so an id left over from the old page cannot end a subscription made after the
  // reload; the last check tries just that.
  EXPECT_GT(after_reload, stays);
  EXPECT_NE(after_reload, gone);
  EXPECT_FALSE(registry.unlisten("main", "oauth-token", gone));
}

}  // namespace
}  // namespace tallyhold::bridge
