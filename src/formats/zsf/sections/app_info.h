#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/interop/guid.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KoDbDatabase;

namespace kodb::zsf {

/// The 32 bytes that begin the application information history.
extern const std::uint8_t kAppInfoHistorySentinel[32];

class ZsfFileInt;
class KoDbFastZsfFiler;

/// Texts that applications attach to a drawing under their keys, in the order they were stored.
using AppInfoList = std::vector<std::pair<kodb::platform::Guid, std::u16string>>;

/// Stores a text under a key, replacing the text stored there before.
void setAppInfo(AppInfoList& list, const kodb::platform::Guid& key, std::u16string text);

/// The two application-information sections of a paged file: the list as it stands (section 14) and, with its
/// sentinel, the same list as its history (section 15).
Tarn::ErrorStatus writeAppInfoSections(KoDbDatabase& database, ZsfFileInt& file);
/// Reads the list from the history section when the file has it, else from section 14 (for versions after 25,
/// which must have one of them: eInvalidInput otherwise). Versions up to 23 carry none.
Tarn::ErrorStatus readAppInfoDataListSection(KoDbDatabase& database, ZsfFileInt& file);

/// A text of these sections: a 16-bit count of units with the terminator (0xFFFF, a 32-bit 0 and a 32-bit count
/// for long ones), then the units. Reading bounds the count by the bytes left and stops at the first failure.
void writeSectionString(KoDbFastZsfFiler& out, const std::u16string& text);
Tarn::ErrorStatus readSectionString(KoDbFastZsfFiler& in, std::u16string& text);

} // namespace kodb::zsf
