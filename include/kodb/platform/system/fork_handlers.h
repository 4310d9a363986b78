#pragma once

namespace kodb::platform {

/// Adds work to every fork of the process: `before` runs in the thread that forks, just before the fork, and
/// `inParent` and `inChild` just after it, each in its process; a null one is skipped. A lock that another thread may
/// hold at a fork is taken in `before` and given back in the other two, so that the child, which has none of the
/// parent's other threads, finds it free and what it guards whole. Work added later runs its `before` earlier and
/// the other two later. False when the system has no room for it, and nothing is added.
bool addForkHandlers(void (*before)(), void (*inParent)(), void (*inChild)());

} // namespace kodb::platform
