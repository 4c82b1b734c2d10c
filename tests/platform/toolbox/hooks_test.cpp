// The calls that go up the layer: entry/ installs every one before main,
// and the lower folders call through the table, not through a copy taken
// earlier.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "core/apple_events.h"
#include "core/platform_hooks.h"
#include "core/run_options.h"

namespace {

// The table holds function pointers alone, so that every word of it is one
// hook: a hook added to the table and not installed by entry/ shows here
// without this test naming it.
static_assert(std::is_standard_layout<PlatformHooks>::value, "the hooks are one plain table");
static_assert(sizeof(PlatformHooks) % sizeof(void (*)(void)) == 0, "the hooks are pointers");

TEST(PlatformHooksTest, EntryInstallsEveryHookBeforeMain) {
  const PlatformHooks& hooks = CoreHooksInstalled();
  constexpr size_t kHooks = sizeof(PlatformHooks) / sizeof(void (*)(void));
  void (*words[kHooks])(void);
  std::memcpy(words, &hooks, sizeof words);
  for (size_t i = 0; i < kHooks; ++i)
    EXPECT_NE(words[i], nullptr) << "hook " << i << " of " << kHooks << " is not installed";
}

// Puts a table in for one test and the installed one back after it.
class HooksReplaced : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = CoreHooksInstalled(); }
  void TearDown() override {
    CoreInstallHooks(saved_);
    CoreForgetOptions();
  }
  PlatformHooks saved_;
};

int sHeard = 0;
int sReads = 0;

TEST_F(HooksReplaced, EveryQuitEventIsHeardBeforeItsHandlerAndNothingElseIs) {
  PlatformHooks hooks;
  hooks.quitHeard = [] { ++sHeard; };
  CoreInstallHooks(hooks);
  sHeard = 0;
  const EventRecord quit = CoreQuitEvent(0, 0);
  AEProcessAppleEvent(&quit);
  AEProcessAppleEvent(&quit);
  EXPECT_EQ(sHeard, 2);
  EventRecord other = quit;
  other.message = 0;  // a high-level event of another class
  AEProcessAppleEvent(&other);
  EventRecord key = {};
  key.what = keyDown;
  AEProcessAppleEvent(&key);
  EXPECT_EQ(sHeard, 2);
  // Taken out, the hook is not called (and nothing fails).
  CoreInstallHooks(PlatformHooks{});
  AEProcessAppleEvent(&quit);
  EXPECT_EQ(sHeard, 2);
}

TEST_F(HooksReplaced, OptionsAskedForBeforeAnyReadingAreReadOnceThroughTheHook) {
  PlatformHooks hooks;
  hooks.readOptions = [] {
    ++sReads;
    PlatformOptions options;
    options.checkFrame = 7;
    CoreSetOptions(options);
  };
  CoreInstallHooks(hooks);
  sReads = 0;
  CoreForgetOptions();
  EXPECT_EQ(CoreGetOptions().checkFrame, 7);
  EXPECT_EQ(CoreGetOptions().checkFrame, 7);
  EXPECT_EQ(sReads, 1);
  // With no reader, what was read last stands.
  CoreInstallHooks(PlatformHooks{});
  CoreForgetOptions();
  EXPECT_EQ(CoreGetOptions().checkFrame, 7);
  EXPECT_EQ(sReads, 1);
}

}  // namespace
