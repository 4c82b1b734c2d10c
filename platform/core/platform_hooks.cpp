// The one table of the calls that go up the layer (platform_hooks.h).
#include "core/platform_hooks.h"

namespace {

// Constant-initialised (null pointers): entry/'s constructor, which runs
// ahead of the layer's initialisers, fills it in.
PlatformHooks sHooks;

}  // namespace

const PlatformHooks& CoreHooksInstalled(void) { return sHooks; }

void CoreInstallHooks(const PlatformHooks& hooks) { sHooks = hooks; }
