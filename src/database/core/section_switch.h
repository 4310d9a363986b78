#pragma once

namespace kodb {

/// Reads the switch behind kodbIsTarnSectionDisabled from the settings now, without the process's cache.
bool readSectionSwitch();

} // namespace kodb
