#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbField;

// Where a field lives: the object that holds it, the block reference of an attribute, the block or layout around
// it. A field in a drawing finds them by its owners; one outside a drawing by what it keeps as data:
// "_OwnerObjectId" (the holding object) and "_OwnerBlockRefId" (the block reference).

namespace KoFdImp {

/// The kinds of container that kodbGetContainer looks for, tried in the order of the steps there.
enum ContainerType : std::uint32_t {
    kOwnerObject = 0x01,         ///< the object that holds the field
    kOwnerTable = 0x02,          ///< the table whose cell holds it
    kOwnerTableContent = 0x04,   ///< that table's content
    kOwnerBlockReference = 0x08, ///< the block reference of an attribute that holds it
    kOwnerBlock = 0x10,          ///< the block that holds it, any
    kOwnerLayout = 0x20,         ///< ... when it is a layout block of a drawing that is no external reference
    kOwnerNamedBlock = 0x40,     ///< ... when it is not anonymous
    kOwnerAnonymousBlock = 0x80, ///< ... when it is anonymous (and the block of a table is not stepped out of)
    kOwnerXrefLayout = 0x100,    ///< ... when it is a layout block of a drawing attached as an external reference
};

/// The first owner above the object that is neither a field nor a dictionary. eKeyNotFound when there is none.
KODB_API Tarn::ErrorStatus getFieldOwnerId(const KoDbObject* object, KoDbObjectId& id);
/// The holding object opened in `mode` (one named by a field outside a drawing: for read). eKeyNotFound when
/// there is none, eInvalidInput for null.
KODB_API Tarn::ErrorStatus getOwnerObject(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode mode);
/// The table that holds the object. eKeyNotFound when there is none, eInvalidInput for null.
KODB_API Tarn::ErrorStatus getOwnerTable(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode mode);
/// The content of the table that holds the object. eKeyNotFound when there is none, eInvalidInput for null.
KODB_API Tarn::ErrorStatus getOwnerTableContent(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode mode);
/// The block reference of the attribute that holds the object, or the reference itself. eKeyNotFound when there
/// is none.
KODB_API Tarn::ErrorStatus getOwnerBlockReference(const KoDbObject* object, KoDbObject*& container,
                                                  KoDb::OpenMode mode);
/// The block table record that holds the object (or, outside a drawing, its holding object). eKeyNotFound when
/// there is none.
KODB_API Tarn::ErrorStatus getOwnerBlock(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode mode);
/// Appends, each once, the ids of the field's holding object (or its table) and of the block around it. eOk.
KODB_API Tarn::ErrorStatus collectFieldContainerIds(const KoDbField* field, KoArray<KoDbObjectId>& ids);

} // namespace KoFdImp

/// The container of the kinds of `mask` (KoFdImp::ContainerType) that the object lives in, opened in `mode`; the
/// caller closes it. eKeyNotFound, and null, when it has none; eInvalidInput for a null object.
KODB_API Tarn::ErrorStatus kodbGetContainer(const KoDbObject* object, KoDbObject*& container, KoDb::OpenMode mode,
                                            std::uint32_t mask);
