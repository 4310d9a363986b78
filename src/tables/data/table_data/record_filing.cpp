#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>

#include "tables/data/table_data/record_filing.h"
#include "tables/data/table_data/table_records.h"

namespace kodb::tabledata {

KoDbObjectId idOf(const resbuf& item)
{
    KoDbObjectId id;
    if (kodbGetObjectId(id, item.resval.rlname) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

KoString textOf(const resbuf& item)
{
    return item.resval.rstring ? KoString(item.resval.rstring) : KoString();
}

Tarn::ErrorStatus expectBegin(KoDbZtxFiler* filer)
{
    resbuf item{};
    if (filer->readResBuf(&item) != Tarn::eOk)
        return filer->filerStatus();
    return item.restype == kGroupBegin ? Tarn::eOk : Tarn::eInvalidZtxCode;
}

} // namespace kodb::tabledata

using namespace kodb::tabledata;

namespace {

// The groups of the records of rows, columns, cells and contents.
enum Group : std::int16_t {
    kGroupName = 300,
    kGroupCustomData = 91,
    kGroupDataMap = 301,
    kGroupCount = 90,
    kGroupCell = 300,
    kGroupState = 90,
    kGroupToolTip = 300,
    kGroupHasLink = 92,
    kGroupLinkId = 340,
    kGroupLinkRows = 93,
    kGroupLinkColumns = 94,
    kGroupLinkFlags = 96,
    kGroupContentCount = 95,
    kGroupContent = 302,
    kGroupMapKey = 300,
    kGroupMapValue = 301,
    kGroupContentType = 90,
    kGroupContentObject = 340,
    kGroupContentValue = 300,
    kGroupAttributeCount = 91,
    kGroupAttributeId = 330,
    kGroupAttributeText = 301,
    kGroupAttributeValue = 92,
};

// The link flags of a binary cell record: bit 1 the link's id and size follow, bit 2 its flags.
constexpr std::int32_t kLinkFollows = 1;
constexpr std::int32_t kLinkFlagsFollow = 2;

} // namespace

// Named custom data

Tarn::ErrorStatus KoDbCustomDataMap::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeInt32(static_cast<std::int32_t>(size()));
    if (mValues)
        for (const auto& [key, value] : *mValues) {
            (void)filer->writeString(key.c_str());
            (void)value->zsfOutFields(filer);
        }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbCustomDataMap::zsfInFields(KoDbZsfFiler* filer)
{
    clear();
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0)
        return Tarn::eZsfNeedsRecovery;
    for (std::int32_t i = 0; i < count; ++i) {
        KoString key;
        KoValue value;
        if (filer->readString(key) != Tarn::eOk)
            return filer->filerStatus();
        if (const Tarn::ErrorStatus status = value.zsfInFields(filer); status != Tarn::eOk)
            return status;
        (void)set(key.kwszPtr() ? key.kwszPtr() : u"", &value);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbCustomDataMap::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(kGroupBegin, u"DATAMAP_BEGIN");
    (void)filer->writeInt32(kGroupCount, static_cast<std::int32_t>(size()));
    if (mValues)
        for (const auto& [key, value] : *mValues) {
            (void)filer->writeString(kGroupMapKey, key.c_str());
            (void)filer->writeString(kGroupMapValue, u"DATAMAP_VALUE");
            (void)value->ztxOutFields(filer);
        }
    (void)filer->writeString(kGroupEnd, u"DATAMAP_END");
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbCustomDataMap::ztxInFields(KoDbZtxFiler* filer)
{
    clear();
    if (const Tarn::ErrorStatus status = expectBegin(filer); status != Tarn::eOk)
        return status;
    KoString key;
    return readGroups(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case kGroupCount: return true;
        case kGroupMapKey: key = textOf(item); return true;
        case kGroupMapValue: {
            KoValue value;
            if (value.ztxInFields(filer) != Tarn::eOk)
                return false;
            (void)set(key.kwszPtr() ? key.kwszPtr() : u"", &value);
            return true;
        }
        default: return false;
        }
    });
}

// Cell contents

Tarn::ErrorStatus KoCellContent::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeInt32(mType);
    if (mType == KoDb::kCellContentTypeField || mType == KoDb::kCellContentTypeBlock) {
        const KoDbObjectId id = mType == KoDb::kCellContentTypeField ? fieldId() : blockId();
        (void)filer->writeHardPointerId(KoDbHardPointerId(id));
    } else {
        (void)mValue.zsfOutFields(filer);
    }
    (void)filer->writeInt32(static_cast<std::int32_t>(mAttributes.size()));
    for (const auto& [id, attribute] : mAttributes) {
        (void)filer->writeSoftPointerId(KoDbSoftPointerId(id));
        (void)filer->writeString(attribute.text);
        (void)filer->writeInt32(attribute.value);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoCellContent::zsfInFields(KoDbZsfFiler* filer)
{
    mAttributes.clear();
    reset();
    std::int32_t type = 0;
    if (filer->readInt32(&type) != Tarn::eOk)
        return filer->filerStatus();
    if (type == KoDb::kCellContentTypeField || type == KoDb::kCellContentTypeBlock) {
        KoDbHardPointerId id;
        if (filer->readHardPointerId(&id) != Tarn::eOk)
            return filer->filerStatus();
        if (type == KoDb::kCellContentTypeField)
            setFieldId(id);
        else if (id.isValid())
            (void)setBlockId(id);
        mType = type;
        if (type == KoDb::kCellContentTypeBlock && id.isNull())
            mValue = KoValue();
    } else {
        if (const Tarn::ErrorStatus status = mValue.zsfInFields(filer); status != Tarn::eOk)
            return status;
        mType = type;
    }
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0)
        return Tarn::eZsfNeedsRecovery;
    for (std::int32_t i = 0; i < count; ++i) {
        KoDbSoftPointerId id;
        KoString text;
        std::int32_t value = 0;
        if (filer->readSoftPointerId(&id) != Tarn::eOk || filer->readString(text) != Tarn::eOk ||
            filer->readInt32(&value) != Tarn::eOk)
            return filer->filerStatus();
        (void)setAttributeValue(id, text.kwszPtr(), value);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoCellContent::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(kGroupBegin, u"CELLCONTENT_BEGIN");
    (void)filer->writeInt32(kGroupContentType, mType);
    if (mType == KoDb::kCellContentTypeField || mType == KoDb::kCellContentTypeBlock) {
        (void)filer->writeObjectId(kGroupContentObject, mType == KoDb::kCellContentTypeField ? fieldId() : blockId());
    } else {
        (void)filer->writeString(kGroupContentValue, u"VALUE");
        (void)mValue.ztxOutFields(filer);
    }
    (void)filer->writeInt32(kGroupAttributeCount, static_cast<std::int32_t>(mAttributes.size()));
    for (const auto& [id, attribute] : mAttributes) {
        (void)filer->writeObjectId(kGroupAttributeId, id);
        (void)filer->writeString(kGroupAttributeText, attribute.text);
        (void)filer->writeInt32(kGroupAttributeValue, attribute.value);
    }
    (void)filer->writeString(kGroupEnd, u"CELLCONTENT_END");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoCellContent::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = expectBegin(filer); status != Tarn::eOk)
        return status;
    mAttributes.clear();
    reset();
    KoDbObjectId attributeId;
    KoString attributeText;
    Tarn::ErrorStatus added = Tarn::eOk;
    std::int32_t type = KoDb::kCellContentTypeValue;
    const Tarn::ErrorStatus status = readGroups(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case kGroupContentType: type = item.resval.rlong; return true;
        case kGroupAttributeCount: return true;
        case kGroupAttributeId: attributeId = idOf(item); return true;
        case kGroupAttributeText: attributeText = textOf(item); return true;
        case kGroupAttributeValue:
            added = setAttributeValue(attributeId, attributeText.kwszPtr(), item.resval.rlong);
            return added == Tarn::eOk;
        case kGroupContentValue: return mValue.ztxInFields(filer) == Tarn::eOk;
        case kGroupContentObject: mValue = KoValue(idOf(item)); return true;
        default: return false;
        }
    });
    mType = type;
    if (added != Tarn::eOk)
        return added;
    return status;
}

Tarn::ErrorStatus KoFormattedCellContent::zsfOutFields(KoDbZsfFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoCellContent::zsfOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeInt16(mFormat ? 1 : 0);
    if (mFormat)
        (void)mFormat->zsfOutFields(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoFormattedCellContent::zsfInFields(KoDbZsfFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoCellContent::zsfInFields(filer); status != Tarn::eOk)
        return status;
    mFormat.reset();
    std::int16_t flag = 0;
    if (filer->readInt16(&flag) != Tarn::eOk)
        return filer->filerStatus();
    if ((flag & 1) != 0)
        return makeContentFormat().zsfInFields(filer);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoFormattedCellContent::ztxOutFields(KoDbZtxFiler* filer) const
{
    if (const Tarn::ErrorStatus status = KoCellContent::ztxOutFields(filer); status != Tarn::eOk)
        return status;
    (void)filer->writeString(kGroupBegin, u"FORMATTEDCELLCONTENT_BEGIN");
    (void)filer->writeInt16(170, mFormat ? 1 : 0);
    if (mFormat) {
        (void)filer->writeString(300, u"CONTENTFORMAT");
        (void)mFormat->ztxOutFields(filer);
    }
    (void)filer->writeString(kGroupEnd, u"FORMATTEDCELLCONTENT_END");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoFormattedCellContent::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = KoCellContent::ztxInFields(filer); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = expectBegin(filer); status != Tarn::eOk)
        return status;
    mFormat.reset();
    return readGroups(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case 170: return true;
        case 300: mFormat = std::make_unique<KoContentFormat>(); return mFormat->ztxInFields(filer) == Tarn::eOk;
        default: return false;
        }
    });
}

// Linked records

Tarn::ErrorStatus KoLinkedTableDataColumn::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeString(name);
    (void)filer->writeInt32(customData);
    return namedData.zsfOutFields(filer);
}

Tarn::ErrorStatus KoLinkedTableDataColumn::zsfInFields(KoDbZsfFiler* filer)
{
    if (filer->readString(name) != Tarn::eOk || filer->readInt32(&customData) != Tarn::eOk)
        return filer->filerStatus();
    return namedData.zsfInFields(filer);
}

Tarn::ErrorStatus KoLinkedTableDataColumn::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(kGroupBegin, u"LINKEDTABLEDATACOLUMN_BEGIN");
    (void)filer->writeString(kGroupName, name);
    (void)filer->writeInt32(kGroupCustomData, customData);
    (void)filer->writeString(kGroupDataMap, u"CUSTOMDATA");
    (void)namedData.ztxOutFields(filer);
    (void)filer->writeString(kGroupEnd, u"LINKEDTABLEDATACOLUMN_END");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoLinkedTableDataColumn::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = expectBegin(filer); status != Tarn::eOk)
        return status;
    return readGroups(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case kGroupCustomData: customData = item.resval.rlong; return true;
        case kGroupName: name = textOf(item); return true;
        case kGroupDataMap: return namedData.ztxInFields(filer) == Tarn::eOk;
        default: return false;
        }
    });
}

Tarn::ErrorStatus KoLinkedTableDataRow::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeInt32(numCells());
    for (const auto& cell : cells) {
        if (!cell)
            return Tarn::eNullObjectPointer;
        if (const Tarn::ErrorStatus status = cell->zsfOutFields(filer); status != Tarn::eOk)
            return status;
    }
    (void)filer->writeInt32(customData);
    return namedData.zsfOutFields(filer);
}

// A row holds one cell per column, and the columns are read first: a stored count that differs from the row's
// cells means a damaged record, whose surplus cells would otherwise be taken for the fields that follow.
Tarn::ErrorStatus KoLinkedTableDataRow::zsfInFields(KoDbZsfFiler* filer)
{
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count != numCells())
        return Tarn::eZsfNeedsRecovery;
    for (const auto& cell : cells) {
        if (!cell)
            return Tarn::eNullObjectPointer;
        if (const Tarn::ErrorStatus status = cell->zsfInFields(filer); status != Tarn::eOk)
            return status;
    }
    if (filer->readInt32(&customData) != Tarn::eOk)
        return filer->filerStatus();
    return namedData.zsfInFields(filer);
}

Tarn::ErrorStatus KoLinkedTableDataRow::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(kGroupBegin, u"LINKEDTABLEDATAROW_BEGIN");
    (void)filer->writeInt32(kGroupCount, numCells());
    for (const auto& cell : cells) {
        if (!cell)
            return Tarn::eNullObjectPointer;
        (void)filer->writeString(kGroupCell, u"CELL");
        (void)cell->ztxOutFields(filer);
    }
    (void)filer->writeInt32(kGroupCustomData, customData);
    (void)filer->writeString(kGroupDataMap, u"CUSTOMDATA");
    (void)namedData.ztxOutFields(filer);
    (void)filer->writeString(kGroupEnd, u"LINKEDTABLEDATAROW_END");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoLinkedTableDataRow::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = expectBegin(filer); status != Tarn::eOk)
        return status;
    std::size_t next = 0;
    Tarn::ErrorStatus cellStatus = Tarn::eOk;
    const Tarn::ErrorStatus status = readGroups(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case kGroupCount: return true;
        case kGroupCustomData: customData = item.resval.rlong; return true;
        case kGroupCell: {
            // A surplus cell record is read into a scratch cell, so that its groups are not taken for the row's.
            std::unique_ptr<KoLinkedTableDataCell> scratch;
            KoLinkedTableDataCell* cell = next < cells.size() ? cells[next].get() : nullptr;
            if (!cell) {
                scratch = cells.empty() ? std::make_unique<KoLinkedTableDataCell>() : cells.front()->makeEmpty();
                cell = scratch.get();
            }
            ++next;
            cellStatus = cell->ztxInFields(filer);
            return cellStatus == Tarn::eOk;
        }
        case kGroupDataMap: return namedData.ztxInFields(filer) == Tarn::eOk;
        default: return false;
        }
    });
    return cellStatus != Tarn::eOk ? cellStatus : status;
}

Tarn::ErrorStatus KoLinkedTableDataCell::zsfOutFields(KoDbZsfFiler* filer) const
{
    (void)filer->writeInt32(static_cast<std::int32_t>(state));
    (void)filer->writeString(toolTip);
    (void)filer->writeInt32(customData);
    (void)namedData.zsfOutFields(filer);
    (void)filer->writeInt32(link ? kLinkFollows | kLinkFlagsFollow : 0);
    if (link) {
        (void)filer->writeHardPointerId(KoDbHardPointerId(link->dataLinkId));
        (void)filer->writeInt32(link->rows);
        (void)filer->writeInt32(link->columns);
        (void)filer->writeInt32(link->flags);
    }
    (void)filer->writeInt32(numContents());
    for (const auto& content : contents)
        if (const Tarn::ErrorStatus status = content->zsfOutFields(filer); status != Tarn::eOk)
            return status;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoLinkedTableDataCell::zsfInFields(KoDbZsfFiler* filer)
{
    contents.clear();
    link.reset();
    std::int32_t stateWord = 0;
    if (filer->readInt32(&stateWord) != Tarn::eOk || filer->readString(toolTip) != Tarn::eOk ||
        filer->readInt32(&customData) != Tarn::eOk)
        return filer->filerStatus();
    state = static_cast<std::uint32_t>(stateWord);
    if (const Tarn::ErrorStatus status = namedData.zsfInFields(filer); status != Tarn::eOk)
        return status;
    std::int32_t linkFlags = 0;
    if (filer->readInt32(&linkFlags) != Tarn::eOk)
        return filer->filerStatus();
    if ((linkFlags & kLinkFollows) != 0) {
        link = std::make_unique<KoDataLinkRecord>();
        KoDbHardPointerId id;
        if (filer->readHardPointerId(&id) != Tarn::eOk || filer->readInt32(&link->rows) != Tarn::eOk ||
            filer->readInt32(&link->columns) != Tarn::eOk)
            return filer->filerStatus();
        link->dataLinkId = id;
    }
    if ((linkFlags & kLinkFlagsFollow) != 0) {
        std::int32_t flags = 0;
        if (filer->readInt32(&flags) != Tarn::eOk)
            return filer->filerStatus();
        if (link)
            link->flags = flags;
    }
    std::int32_t count = 0;
    if (filer->readInt32(&count) != Tarn::eOk)
        return filer->filerStatus();
    if (count < 0)
        return Tarn::eZsfNeedsRecovery;
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<KoCellContent> content = createContent();
        if (!content)
            return Tarn::eNullObjectPointer;
        if (const Tarn::ErrorStatus status = content->zsfInFields(filer); status != Tarn::eOk)
            return status;
        contents.push_back(std::move(content));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoLinkedTableDataCell::ztxOutFields(KoDbZtxFiler* filer) const
{
    (void)filer->writeString(kGroupBegin, u"LINKEDTABLEDATACELL_BEGIN");
    (void)filer->writeInt32(kGroupState, static_cast<std::int32_t>(state));
    (void)filer->writeString(kGroupToolTip, toolTip);
    (void)filer->writeInt32(kGroupCustomData, customData);
    (void)filer->writeString(kGroupDataMap, u"CUSTOMDATA");
    (void)namedData.ztxOutFields(filer);
    (void)filer->writeInt32(kGroupHasLink, link ? 1 : 0);
    if (link) {
        (void)filer->writeObjectId(kGroupLinkId, link->dataLinkId);
        (void)filer->writeInt32(kGroupLinkRows, link->rows);
        (void)filer->writeInt32(kGroupLinkColumns, link->columns);
        (void)filer->writeInt32(kGroupLinkFlags, link->flags);
    }
    (void)filer->writeInt32(kGroupContentCount, numContents());
    for (const auto& content : contents) {
        (void)filer->writeString(kGroupContent, u"CONTENT");
        (void)content->ztxOutFields(filer);
    }
    (void)filer->writeString(kGroupEnd, u"LINKEDTABLEDATACELL_END");
    return filer->filerStatus();
}

Tarn::ErrorStatus KoLinkedTableDataCell::ztxInFields(KoDbZtxFiler* filer)
{
    if (const Tarn::ErrorStatus status = expectBegin(filer); status != Tarn::eOk)
        return status;
    contents.clear();
    link.reset();
    KoDataLinkRecord pending;
    Tarn::ErrorStatus contentStatus = Tarn::eOk;
    const Tarn::ErrorStatus status = readGroups(filer, [&](const resbuf& item) {
        switch (item.restype) {
        case kGroupState: state = static_cast<std::uint32_t>(item.resval.rlong); return true;
        case kGroupCustomData: customData = item.resval.rlong; return true;
        case kGroupHasLink:
        case kGroupContentCount: return true;
        case kGroupLinkRows: pending.rows = item.resval.rlong; return true;
        case kGroupLinkColumns: pending.columns = item.resval.rlong; return true;
        case kGroupLinkFlags: pending.flags = item.resval.rlong; return true;
        case kGroupLinkId: pending.dataLinkId = idOf(item); return true;
        case kGroupToolTip: toolTip = textOf(item); return true;
        case kGroupDataMap: return namedData.ztxInFields(filer) == Tarn::eOk;
        case kGroupContent: {
            std::unique_ptr<KoCellContent> content = createContent();
            if (!content)
                return false;
            contentStatus = content->ztxInFields(filer);
            if (contentStatus != Tarn::eOk)
                return false;
            contents.push_back(std::move(content));
            return true;
        }
        default: return false;
        }
    });
    if (pending.dataLinkId.isValid())
        link = std::make_unique<KoDataLinkRecord>(pending);
    return contentStatus != Tarn::eOk ? contentStatus : status;
}
