#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include "tables/data/table_data/linked/linked_table_data_imp.h"
#include "tables/data/table_data/record_filing.h"

using Imp = KoDbImpLinkedTableData;
using namespace kodb::tabledata;

namespace {

enum Group : std::int16_t {
    kGroupName = 1,
    kGroupDescription = 300,
    kGroupColumnCount = 90,
    kGroupColumn = 300,
    kGroupRowCount = 91,
    kGroupRow = 301,
    kGroupFieldCount = 92,
    kGroupFieldId = 360,
};

bool collectsFieldIds(const KoDbImpObject& object, KoDb::FilerType type)
{
    return object.publicObject()->database() && type != KoDb::kIdXlateFiler && type != KoDb::kDeepCloneFiler;
}

} // namespace

// Linked data

Tarn::ErrorStatus KoDbLinkedData::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfInFields(filer); status != Tarn::eOk)
        return status;
    KoDbImpLinkedData* imp = KoDbImpLinkedData::of(this);
    (void)filer->readString(imp->name);
    (void)filer->readString(imp->description);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbLinkedData::zsfOutFields(KoDbZsfFiler* filer) const
{
    assertReadEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpLinkedData* imp = KoDbImpLinkedData::of(this);
    (void)filer->writeString(imp->name);
    (void)filer->writeString(imp->description);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbLinkedData::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::ztxInFields(filer); status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbLinkedData"))
        return filer->filerStatus();
    KoDbImpLinkedData* imp = KoDbImpLinkedData::of(this);
    return readGroups(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case kGroupName: imp->name = textOf(item); return true;
        case kGroupDescription: imp->description = textOf(item); return true;
        default: return false;
        }
    });
}

Tarn::ErrorStatus KoDbLinkedData::ztxOutFields(KoDbZtxFiler* filer) const
{
    assertReadEnabled();
    if (const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    const KoDbImpLinkedData* imp = KoDbImpLinkedData::of(this);
    (void)filer->writeString(100, u"KoDbLinkedData");
    (void)filer->writeString(kGroupName, imp->name);
    (void)filer->writeString(kGroupDescription, imp->description);
    return filer->filerStatus();
}

// Linked table data

Tarn::ErrorStatus Imp::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status =
            static_cast<const KoDbLinkedData*>(publicObject())->KoDbLinkedData::zsfOutFields(filer);
        status != Tarn::eOk)
        return status;
    (void)filer->writeInt32(numColumns());
    for (const auto& column : columns) {
        if (!column)
            return Tarn::eNullObjectPointer;
        if (const Tarn::ErrorStatus status = column->zsfOutFields(filer); status != Tarn::eOk)
            return status;
    }
    (void)filer->writeInt32(numRows());
    for (const auto& row : rows) {
        if (!row)
            return Tarn::eNullObjectPointer;
        if (const Tarn::ErrorStatus status = row->zsfOutFields(filer); status != Tarn::eOk)
            return status;
    }
    std::vector<KoDbObjectId> fields;
    if (collectsFieldIds(*this, filer->filerType()))
        for (const auto& row : rows)
            for (const auto& cell : row->cells)
                for (const auto& content : cell->contents)
                    if (content->fieldId().isValid())
                        fields.push_back(content->fieldId());
    (void)filer->writeInt32(static_cast<std::int32_t>(fields.size()));
    for (const KoDbObjectId& id : fields)
        (void)filer->writeHardOwnershipId(KoDbHardOwnershipId(id));
    if (!filer->isFileFiler())
        (void)filer->writeInt32(contentFlags);
    return filer->filerStatus();
}

Tarn::ErrorStatus Imp::zsfInFields(KoDbZsfFiler* filer)
{
    prepareForWrite(true);
    if (const Tarn::ErrorStatus status =
            static_cast<KoDbLinkedData*>(publicObject())->KoDbLinkedData::zsfInFields(filer);
        status != Tarn::eOk)
        return status;
    (void)registerWithDataLinks(false);
    deleteAllRecords();
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0)
        return Tarn::eZsfNeedsRecovery;
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<KoLinkedTableDataColumn> column = createColumn();
        if (!column)
            return Tarn::eNullObjectPointer;
        if (const Tarn::ErrorStatus status = column->zsfInFields(filer); status != Tarn::eOk)
            return status;
        columns.push_back(std::move(column));
    }
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0)
        return Tarn::eZsfNeedsRecovery;
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<KoLinkedTableDataRow> row = newRowWithCells();
        if (!row)
            return Tarn::eNullObjectPointer;
        if (const Tarn::ErrorStatus status = row->zsfInFields(filer); status != Tarn::eOk)
            return status;
        rows.push_back(std::move(row));
    }
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0)
        return Tarn::eZsfNeedsRecovery;
    for (std::int32_t i = 0; i < count; ++i) {
        KoDbHardOwnershipId id;
        if (filer->readHardOwnershipId(&id) != Tarn::eOk)
            return filer->filerStatus();
    }
    if (!filer->isFileFiler()) {
        std::int32_t flags = 0;
        if (filer->readInt32(&flags) != Tarn::eOk)
            return filer->filerStatus();
        contentFlags = flags;
    } else if (count > 0) {
        contentFlags |= kHasFieldContent;
    } else {
        recomputeFieldFlag();
    }
    recomputeLinkFlag();
    (void)registerWithDataLinks(true);
    return filer->filerStatus();
}

Tarn::ErrorStatus Imp::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status =
            static_cast<const KoDbLinkedData*>(publicObject())->KoDbLinkedData::ztxOutFields(filer);
        status != Tarn::eOk)
        return status;
    (void)filer->writeString(100, u"KoDbLinkedTableData");
    (void)filer->writeInt32(kGroupColumnCount, numColumns());
    for (const auto& column : columns) {
        (void)filer->writeString(kGroupColumn, u"COLUMN");
        if (const Tarn::ErrorStatus status = column->ztxOutFields(filer); status != Tarn::eOk)
            return status;
    }
    (void)filer->writeInt32(kGroupRowCount, numRows());
    for (const auto& row : rows) {
        (void)filer->writeString(kGroupRow, u"ROW");
        if (const Tarn::ErrorStatus status = row->ztxOutFields(filer); status != Tarn::eOk)
            return status;
    }
    std::vector<KoDbObjectId> fields;
    if (publicObject()->database())
        for (const auto& row : rows)
            for (const auto& cell : row->cells)
                for (const auto& content : cell->contents)
                    if (content->fieldId().isValid())
                        fields.push_back(content->fieldId());
    (void)filer->writeInt32(kGroupFieldCount, static_cast<std::int32_t>(fields.size()));
    for (const KoDbObjectId& id : fields)
        (void)filer->writeObjectId(kGroupFieldId, id);
    return filer->filerStatus();
}

Tarn::ErrorStatus Imp::ztxInFields(KoDbZtxFiler* filer)
{
    prepareForWrite(true);
    if (const Tarn::ErrorStatus status =
            static_cast<KoDbLinkedData*>(publicObject())->KoDbLinkedData::ztxInFields(filer);
        status != Tarn::eOk)
        return filer->filerStatus();
    if (!filer->atSubclassData(u"KoDbLinkedTableData"))
        return filer->filerStatus();
    deleteAllRecords();
    Tarn::ErrorStatus recordStatus = Tarn::eOk;
    const Tarn::ErrorStatus status = readGroups(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case kGroupColumnCount:
        case kGroupRowCount:
        case kGroupFieldCount:
        case kGroupFieldId: return true;
        case kGroupColumn: {
            std::unique_ptr<KoLinkedTableDataColumn> column = createColumn();
            if (!column)
                return true;
            recordStatus = column->ztxInFields(filer);
            if (recordStatus != Tarn::eOk)
                return false;
            columns.push_back(std::move(column));
            return true;
        }
        case kGroupRow: {
            std::unique_ptr<KoLinkedTableDataRow> row = newRowWithCells();
            if (!row)
                return true;
            recordStatus = row->ztxInFields(filer);
            if (recordStatus != Tarn::eOk)
                return false;
            rows.push_back(std::move(row));
            return true;
        }
        default: return false;
        }
    });
    recomputeContentFlags();
    return recordStatus != Tarn::eOk ? recordStatus : status;
}
