#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class DllDemandLoader;

/// The number of entries of the modeler's interface.
inline constexpr std::size_t kModelerInterfaceEntries = 283;

/// The numbers of the interface's entries that the loader's module does not offer, in the order of their table: each
/// looked up by its number and checked against its lookup by name, the loader's check mode set meanwhile and then put
/// back. An entry found by name but not by number is missing, and it leaves the thread's last system error
/// procedureNotFound. Loads the module when it is not loaded; every number when it cannot be loaded.
std::vector<std::int32_t> missingModelerInterfaceEntries(DllDemandLoader& loader);
