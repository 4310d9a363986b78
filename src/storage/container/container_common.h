#pragma once

#include <kodb/platform/files/file.h>
#include <kodb/storage/container/paged_container.h>

#include <string>

// What both layouts do alike.

namespace kodb::container {

/// The short statistics record from the long one.
ZsfStatistics narrowStatistics(const ZsfStatisticsLong& l);

/// The three times of an open file, each into its pointer when given.
kodb::platform::SystemError fileTimes(const kodb::platform::File& file, kodb::platform::FileTime* creation,
                                      kodb::platform::FileTime* access, kodb::platform::FileTime* write);

/// A narrow name read byte for byte (the system code page's ASCII range as it stands).
std::u16string widenName(const char* name);

} // namespace kodb::container
