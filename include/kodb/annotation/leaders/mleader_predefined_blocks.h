#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

class KoDbBlockTableRecord;
class KoDbDatabase;

/// The ready-made content blocks of multileaders: a detail callout and five tag outlines, each with attribute
/// definitions for its label.
enum BlockType : std::int32_t {
    kDetailCallout = 0,
    kTagSlot = 1,
    kTagCircle = 2,
    kTagBox = 3,
    kTagHexagon = 4,
    kTagTriangle = 5,
    /// Any block that is not predefined.
    kUserBlock = 6,
};

namespace KoMleaderPredefBlockUtil {

/// -1 for null, 0 (the detail callout) for an empty name; a predefined block by its global name ("_TagCircle", case
/// ignored) or its localized one; kUserBlock otherwise.
KODB_API std::int32_t getPdBlockTypeByName(const char16_t* name);
/// The global name of a predefined block record, else the record's own name; empty for a null id, without a
/// working drawing or when the record cannot be opened.
KODB_API std::u16string globalPredefBlockName(const KoDbObjectId& blockId);
/// Finds the block of the name in the working drawing (a predefined one under its global name too) and makes a
/// predefined one that is missing. A user block that is not there is no error: the id stays null. eInvalidInput
/// for null, eNoDatabase without a working drawing.
KODB_API Tarn::ErrorStatus getPredefBlockId(const char16_t* name, KoDbObjectId& id);

} // namespace KoMleaderPredefBlockUtil

/// Fills a block open for write with the geometry and label definitions of the content block of the kind (0 to 5),
/// in millimetre sizes when the block's insert units are millimetres, else in inches. Label definitions that the
/// block holds already are updated, not added again. eInvalidInput for another kind.
KODB_API Tarn::ErrorStatus buildMLeaderBlockContents(KoDbDatabase* database, KoDbBlockTableRecord* block,
                                                     std::int32_t kind);
