#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <string>

namespace kodb {

/// What a status that opening, reading or saving a file gives means, in a few words for a user, such as u"the file
/// or its folder does not exist" for eFileNotFound; an empty text for any other status. Never null.
const char16_t* statusMeaning(Tarn::ErrorStatus status);

/// A status as a message names it: its name, and what it means where it has a meaning, such as
/// u"eFileNotFound (the file or its folder does not exist)".
std::u16string describeStatus(Tarn::ErrorStatus status);

} // namespace kodb
