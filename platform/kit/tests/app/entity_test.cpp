// Entity semantics: updates, notifications and events, effect order, releases and globals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"

namespace {

using kit::App;
using kit::Context;

struct Counter {
  int n = 0;
};
struct Changed {
  int value;
};
struct Other {
  int n = 0;
};

class EntityTest : public ::testing::Test {
 protected:
  // Declared before app, which is given it, so it is built first and destroyed last.
  kit::testing::FakeExecutor executor;
  App app{{.executor = executor}};
};

TEST_F(EntityTest, EffectsWaitForTheOutermostUpdateAndKeepTheirOrder) {
  auto a = app.insert(Counter{});
  auto b = app.insert(Counter{});
  std::vector<std::string> log;
  auto sa = app.observe(a.id(), [&](App&) { log.push_back("observe a"); });
  auto sb = app.observe(b.id(), [&](App&) { log.push_back("observe b"); });
  auto se = app.subscribe<Changed>(
      a.id(), [&](const Changed& c, App&) { log.push_back("event " + std::to_string(c.value)); });

  app.update(a, [&](Counter& c, Context<Counter>& cx) {
    c.n = 1;
    cx.notify();
    cx.emit(Changed{1});
    cx.app().defer([&](App&) { log.push_back("deferred 1"); });
    cx.app().update(b, [&](Counter&, Context<Counter>& cxb) { cxb.notify(); });
    cx.notify();  // merged with the first
    cx.app().defer([&](App&) { log.push_back("deferred 2"); });
    log.push_back("update returns");
  });

  // The first notify of a queues its observer ahead of the event, and the second adds nothing, so
  // "observe a" appears once. The nested update of b does not flush when it returns: its
  // notification waits in the same queue, between the two deferred steps.
  EXPECT_EQ(log, (std::vector<std::string>{"update returns", "observe a", "event 1", "deferred 1",
                                           "observe b", "deferred 2"}));
}

TEST_F(EntityTest, DroppedSubscriptionsStopCallbacks) {
  auto a = app.insert(Counter{});
  int observed = 0, events = 0;
  {
    // Both subscriptions live only in this block. The update inside it reaches them and the one
    // after it must not, so each counter stops at 1.
    auto s1 = app.observe(a.id(), [&](App&) { ++observed; });
    auto s2 = app.subscribe<Changed>(a.id(), [&](const Changed&, App&) { ++events; });
    app.update(a, [](Counter&, Context<Counter>& cx) {
      cx.notify();
      cx.emit(Changed{0});
    });
  }
  app.update(a, [](Counter&, Context<Counter>& cx) {
    cx.notify();
    cx.emit(Changed{0});
  });
  EXPECT_EQ(observed, 1);
  EXPECT_EQ(events, 1);
}

TEST_F(EntityTest, AnObserverDroppingItselfDuringDeliveryIsSafe) {
  auto a = app.insert(Counter{});
  int calls = 0;
  kit::Subscription sub;
  sub = app.observe(a.id(), [&](App&) {
    ++calls;
    // Drops the subscription while its own callback is still running. The second update then finds
    // no observer, which keeps calls at 1.
    sub.reset();
  });
  for (int i = 0; i < 2; ++i) app.update(a, [](Counter&, Context<Counter>& cx) { cx.notify(); });
  EXPECT_EQ(calls, 1);
}

TEST_F(EntityTest, ContextObserveRunsInsideAnUpdateOfTheObserver) {
  auto source = app.insert(Counter{});
  auto mirror = app.new_entity<Other>([&](Context<Other>& cx) {
    // The callback gets the mirror's own state to change, as in an update, and reads the source
    // through the app. Without detach() the returned subscription would end with this statement
    // and the observer with it.
    cx.observe(source, [source](Other& o, Context<Other>& cx) {
        o.n = cx.app().read(source).n;
      }).detach();
    return Other{};
  });
  app.update(source, [](Counter& c, Context<Counter>& cx) {
    c.n = 42;
    cx.notify();
  });
  EXPECT_EQ(app.read(mirror).n, 42);
}

TEST_F(EntityTest, DeferredStepsRunInFifoOrderAndCanDeferMore) {
  std::vector<int> order;
  auto a = app.insert(Counter{});
  app.update(a, [&](Counter&, Context<Counter>& cx) {
    cx.app().defer([&](App& app) {
      order.push_back(1);
      // Queued while step 1 runs, so it goes behind steps 2 and 3, which are already waiting.
      app.defer([&](App&) { order.push_back(4); });
    });
    cx.app().defer([&](App&) { order.push_back(2); });
    // Deferring through the entity's context uses the same queue as deferring through the app, but
    // the step also receives the entity's state.
    cx.defer([&](Counter&, Context<Counter>&) { order.push_back(3); });
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(EntityTest, WeakHandlesFailAfterTheLastStrongHandleGoes) {
  std::vector<int> released;
  kit::WeakEntity<Counter> weak;
  {
    auto a = app.insert(Counter{7});
    weak = a.downgrade();
    // The release callback still gets the value, so it can record the 7 after the last strong
    // handle has gone.
    app.on_release<Counter>(a, [&](Counter& c, App&) { released.push_back(c.n); }).detach();
    ASSERT_TRUE(weak.upgrade().has_value());
  }
  EXPECT_FALSE(weak.upgrade().has_value());
  EXPECT_TRUE(released.empty()) << "release waits for a flush";
  // The last handle went outside any update, so no update's end delivers the release; running the
  // executor does.
  executor.run_until_idle();
  EXPECT_EQ(released, std::vector<int>{7});
  EXPECT_FALSE(app.entity_alive(weak.id()));
  // An update through a dead weak handle reports false and does not call its function, which would
  // fail the test.
  EXPECT_FALSE(app.update_weak(weak, [](Counter&, Context<Counter>&) { FAIL(); }));
}

TEST_F(EntityTest, ReleaseInsideAnUpdateWaitsForItsEnd) {
  // The optional inside holder has the only strong handle to the inner counter, so the h.reset()
  // below drops the last one.
  auto holder = app.insert(std::optional<kit::Entity<Counter>>(app.insert(Counter{})));
  bool released = false;
  app.on_release<Counter>(*app.read(holder), [&](Counter&, App&) { released = true; }).detach();
  app.update(holder, [&](std::optional<kit::Entity<Counter>>& h, auto&) {
    h.reset();
    EXPECT_FALSE(released);
  });
  EXPECT_TRUE(released);
}

TEST_F(EntityTest, GlobalsAreFoundByType) {
  EXPECT_FALSE(app.has_global<Counter>());
  app.set_global(Counter{3});
  EXPECT_EQ(app.global<Counter>().n, 3);
  // global() returns a reference to the stored value, so a change made through it is seen by the
  // next lookup.
  app.global<Counter>().n = 4;
  EXPECT_EQ(app.global<Counter>().n, 4);
}

using EntityDeathTest = EntityTest;

// The alias gives these tests a suite name ending in DeathTest, which GoogleTest runs ahead of
// other suites.
TEST_F(EntityDeathTest, NestedUpdateOfTheSameEntityIsFatal) {
  auto a = app.insert(Counter{});
  EXPECT_DEATH(app.update(a,
                          [&](Counter&, Context<Counter>& cx) {
                            cx.app().update(a, [](Counter&, Context<Counter>&) {});
                          }),
               "already being updated");
}

TEST_F(EntityDeathTest, MissingGlobalIsFatalAndNamesTheType) {
  // The .* lets the type name carry whatever namespace prefix comes before Other.
  EXPECT_DEATH(app.global<Other>(), "no global of type .*Other");
}

}  // namespace
