#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

class KoGiTextStyle;

/// What laying out text needs of a text style record: fromKoDbTextStyle without the style's name, which only
/// names the style and costs a check of the name.
Tarn::ErrorStatus kodbTypographyFromTextStyle(KoGiTextStyle& style, const KoDbObjectId& styleId);
