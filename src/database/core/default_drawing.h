#pragma once

#include <kodb/database/header/header.h>
#include <kodb/foundation/basics/error_status.h>

class KoDbImpDatabase;

namespace kodb {

// What a new drawing holds. Declared with the database, whose repairs after a read need it as well; the start-up
// code defines it.

extern const char16_t* const kAnnotativeStyleName;
extern const char16_t* const kDefaultTextFont;
extern const char16_t* const kStandardStyleName;
extern const char16_t* const kLayerZeroName;

// The keys of the standard dictionaries in the named-objects dictionary.
inline constexpr const char16_t* kGroupDictionaryKey = u"TARN_GROUP";
inline constexpr const char16_t* kPlotStyleNameDictionaryKey = u"TARN_PLOTSTYLENAME";
inline constexpr const char16_t* kMaterialDictionaryKey = u"TARN_MATERIAL";
inline constexpr const char16_t* kVisualStyleDictionaryKey = u"TARN_VISUALSTYLE";
inline constexpr const char16_t* kScaleListDictionaryKey = u"TARN_SCALELIST";
inline constexpr const char16_t* kMlineStyleDictionaryKey = u"TARN_MLINESTYLE";
inline constexpr const char16_t* kPlotSettingsDictionaryKey = u"TARN_PLOTSETTINGS";
inline constexpr const char16_t* kLayoutDictionaryKey = u"TARN_LAYOUT";
inline constexpr const char16_t* kColorDictionaryKey = u"TARN_COLOR";
inline constexpr const char16_t* kTableStyleDictionaryKey = u"TARN_TABLESTYLE";
inline constexpr const char16_t* kMLeaderStyleDictionaryKey = u"TARN_MLEADERSTYLE";
inline constexpr const char16_t* kDataLinkDictionaryKey = u"TARN_DATALINK";

using HeaderLinkSetter = Tarn::ErrorStatus (KoDbHeader::*)(KoDbObjectId&, KoDbObject*);

/// One standard named dictionary: its key, the header's record of its id and the build that makes it with its
/// default contents.
struct StandardDictionary
{
    const char16_t* key;
    KoDbHeader::FiledObject headerId;
    HeaderLinkSetter setHeaderId;
    Tarn::ErrorStatus (KoDbImpDatabase::*create)();
};

/// The eight standard named dictionaries, in the order in which the repairs after a read go through them,
/// ended by an empty entry.
extern const StandardDictionary kStandardDictionaries[9];
/// The entry "Standard" of a style dictionary in `standard` (the null id when it has none); the failure to open the
/// dictionary, which leaves `standard` null.
Tarn::ErrorStatus standardStyleIn(KoDbObjectId dictionaryId, KoDbObjectId& standard);

/// Makes an empty dictionary under the key of the named-objects dictionary and records it in the header. Every
/// failure is answered; the caller of a build makes it fatal.
Tarn::ErrorStatus createNamedDictionary(KoDbImpDatabase& database, const char16_t* key, HeaderLinkSetter setter);

/// Makes the dictionary under the key only when the named-objects dictionary lacks it, recording a new one in
/// the header; found tells which. The dictionary's id is answered in id.
Tarn::ErrorStatus ensureNamedDictionary(KoDbImpDatabase& database, const char16_t* key, HeaderLinkSetter setter,
                                        KoDbObjectId& id, bool& found);

} // namespace kodb
