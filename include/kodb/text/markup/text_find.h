#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbDatabase;

/// What kodbTextFind searches, and how it compares.
namespace KoDbTextFindOption {
inline constexpr std::uint8_t kAttributes = 0x01;            ///< the attribute values of block references
inline constexpr std::uint8_t kDimensionText = 0x02;         ///< the text of dimensions
inline constexpr std::uint8_t kText = 0x04;                  ///< single-line text and MText
inline constexpr std::uint8_t kHyperlinkDescriptions = 0x08; ///< the description of an entity's first hyperlink
inline constexpr std::uint8_t kHyperlinkAddresses = 0x10;    ///< the address of an entity's first hyperlink
inline constexpr std::uint8_t kMatchCase = 0x20;
/// An occurrence counts only where each neighbour is the text's edge, white space or punctuation.
inline constexpr std::uint8_t kWholeWords = 0x40;
} // namespace KoDbTextFindOption

/// Searches the text of a drawing's entities for `findString` and, when `replaceString` is given (an empty one
/// too), replaces every occurrence. With no `ids` the model and paper spaces are searched in block-table order;
/// otherwise just those entities, in the order given. MText is searched as the characters it shows, across its
/// format codes, and codes that a replacement does not touch stay as they stood.
/// `foundIds` receives, once each and in the order found, every entity (for attributes: every attribute) with a
/// match. False for an empty find string or a search that ended on a failure to open what it walks.
KODB_API bool kodbTextFind(KoDbDatabase* database, KoArray<KoDbObjectId>& foundIds, const char16_t* findString,
                           const char16_t* replaceString, std::uint8_t options, const KoArray<KoDbObjectId>& ids);

/// Find and replace of an entity class's own text, for modules that give their classes one. The library
/// registers the protocol and calls none of it.
class KODB_API KoDbEntityFindReplacePE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbEntityFindReplacePE);
};

/// Spell checking of an object's text, for modules that give their classes one. The library registers the
/// protocol and calls none of it.
class KODB_API KoDbSpellCheckObjectProtocol : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbSpellCheckObjectProtocol);
};
