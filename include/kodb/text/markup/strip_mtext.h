#pragma once

#include <kodb/platform/export.h>

#include <string>

class KoDbObjectId;

/// The characters that MText contents show, without their format codes (paragraph ends as CR LF), and, when
/// `leadingFormat` is given, the codes that stand before the first shown character, exactly as they stand. A null
/// text gives false and empty results. The text style is accepted for callers that have one; the plain text does
/// not depend on it.
KODB_API bool stripMText(const char16_t* text, const KoDbObjectId* textStyle, std::u16string& plainText,
                         std::u16string* leadingFormat);
