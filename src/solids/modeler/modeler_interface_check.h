#pragma once

#include <cstdint>
#include <vector>

/// The numbers of the interface's 283 entries that the loaded modeler does not offer, in the order of the table:
/// also those that the library names nowhere. Loads the modeler when it is not loaded; every number when it
/// cannot be loaded.
std::vector<std::int32_t> missingModelerInterfaceEntries();
