#include "core/store/shared_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/store/history_list.h"
#include "core/store/store.h"

namespace orvix_core::store {
namespace {

// What the writer thread relies on: a snapshot of the store shares the long lists of its calls
// and never sees a change made to the store afterwards.
TEST(SharedList, ASnapshotKeepsItsListsWhileTheStoreChanges) {
  Store store;
  HistoryItem call;
  call.room_id = "r-1";
  call.started = 10;
  call.transcript = {{0, "Ann", false, "first"}};
  call.events = {{0, "Ann", CallEventKind::Joined}};
  store.history.push_back(call);

  const Store snapshot = store;
  EXPECT_EQ(&snapshot.history[0].transcript.items(), &store.history[0].transcript.items())
      << "shared, not copied";

  store.history[0].transcript.push_back({5, "Bo", false, "second"});
  store.history[0].events.edit().front().who = "Ann Lee";
  EXPECT_TRUE(store_call_summary(store.history, PastCallKey::of(store.history[0]),
                                 Summary{"S", "", "", {}, 1}));
  EXPECT_EQ(snapshot.history[0].transcript, (SharedList<SaidLine>{{0, "Ann", false, "first"}}));
  EXPECT_EQ(snapshot.history[0].events.front().who, "Ann");
  EXPECT_FALSE(snapshot.history[0].summary);
  EXPECT_EQ(store.history[0].transcript.size(), 2u);
  EXPECT_EQ(store.history[0].events.front().who, "Ann Lee");

  // A list no one else holds is changed in place.
  const std::vector<SaidLine>* own = &store.history[0].transcript.items();
  store.history[0].transcript.push_back({9, "Ann", true, "third"});
  EXPECT_EQ(&store.history[0].transcript.items(), own);
}

}  // namespace
}  // namespace orvix_core::store
