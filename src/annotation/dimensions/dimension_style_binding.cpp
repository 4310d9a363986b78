// A dimension in a drawing is a persistent reactor of its style record: closing the record after a change that
// matters rebuilds the dimension, and erasing it moves the dimension to the drawing's current style.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/dimension_imp.h"

namespace {

KoDbDatabase* drawingOf(const KoDbDimension& dimension)
{
    if (KoDbDatabase* own = dimension.database())
        return own;
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

void leaveStyle(KoDbObjectId style, KoDbObjectId dimension)
{
    KoDbObjectPointer<KoDbDimStyleTableRecord> record(style, KoDb::kForWrite);
    if (record.status() == Tarn::eOk)
        (void)record->removePersistentReactor(dimension);
}

// The style, or the parent of a child style, goes first among the drawing's recent styles.
void recordRecentStyle(KoDbDatabase& database, KoDbObjectId style)
{
    {
        KoDbObjectPointer<KoDbDimStyleTableRecord> record(style, KoDb::kForRead);
        if (record.status() != Tarn::eOk || record->isDependent())
            return;
    }
    const KoDbObjectId parent = database.getDimstyleParentId(style);
    KoDbDimStyleTable* table = nullptr;
    if (database.getSymbolTable(table, KoDb::kForWrite) != Tarn::eOk)
        return;
    (void)table->addRecentStyle(parent.isValid() ? parent : style);
    (void)table->close();
}

} // namespace

void KoDbImpDimension::bindStyle(KoDbObjectId style, bool synchronise)
{
    KoDbDimension& owner = *dimension();
    owner.assertWriteEnabled();
    const KoDbObjectId own = owner.objectId();
    if (synchronise && own.isValid() && !dimensionStyle.isNull())
        leaveStyle(dimensionStyle, own);
    KoDbDatabase* drawing = drawingOf(owner);
    // Outside a drawing the working drawing's style would name a record of another drawing than the one the
    // dimension may join: the dimension takes its drawing's style when it joins one.
    if (style.isNull() && owner.database())
        style = drawing->dimstyle();
    if (style.isValid() && style != dimensionStyle)
        dimensionStyle = style;
    if (own.isValid() && !dimensionStyle.isNull()) {
        KoDbObjectPointer<KoDbDimStyleTableRecord> record(dimensionStyle, KoDb::kForWrite);
        if (record.status() == Tarn::eOk) {
            record->addPersistentReactor(own);
            flags |= kStyleReactor;
            const KoDbAnnotativeObjectPE* fromStyle = KoDbAnnotativeObjectPE::of(record.object());
            const KoDbAnnotativeObjectPE* mine = KoDbAnnotativeObjectPE::of(&owner);
            if (synchronise && fromStyle && mine) {
                const bool annotative = fromStyle->annotative(record.object());
                if (annotative != mine->annotative(&owner))
                    (void)mine->setAnnotative(&owner, annotative);
            }
        }
    }
    markAllContexts();
    if (dimensionStyle.isValid() && owner.database())
        recordRecentStyle(*owner.database(), dimensionStyle);
}

void KoDbDimension::objectClosed(KoDbObjectId objectId)
{
    KoDbImpDimension& d = *dimensionImp();
    if (objectId != d.dimensionStyle || isErased())
        return;
    {
        KoDbObjectPointer<KoDbDimStyleTableRecord> style(objectId, KoDb::kForRead);
        if (style.status() != Tarn::eOk || !style->isModifiedForRecompute())
            return;
    }
    bool wasWritable = false;
    if (upgradeFromNotify(wasWritable) != Tarn::eOk)
        return;
    if (!isNewObject())
        d.markAllContexts();
    (void)recomputeDimBlock(false);
    // The close that follows must not rebuild a second time.
    d.flags |= KoDbImpDimension::kReactingToStyle;
    (void)downgradeToNotify(wasWritable);
    d.flags &= static_cast<std::uint8_t>(~KoDbImpDimension::kReactingToStyle);
}

void KoDbDimension::erased(const KoDbObject* object, bool erasing)
{
    KoDbImpDimension& d = *dimensionImp();
    if (isErased() || d.dimensionStyle.isNull() || !object || object->database() != d.dimensionStyle.database())
        return;
    bool wasWritable = false;
    if (erasing && object->objectId() == d.dimensionStyle) {
        KoDbDatabase* own = object->database();
        KoDbObjectId current = own ? own->dimstyle() : KoDbObjectId::kNull;
        if (current == d.dimensionStyle || current.isErased()) {
            const KoDbHostApplicationServices* host = kodbHostApplicationServices();
            current = host && host->workingDatabase() ? host->workingDatabase()->dimstyle() : KoDbObjectId::kNull;
        }
        if (current.isNull() || upgradeFromNotify(wasWritable) != Tarn::eOk)
            return;
        d.bindStyle(current, false);
        (void)downgradeToNotify(wasWritable);
    } else if (!erasing && object->objectId() != d.dimensionStyle && KoDbDimStyleTableRecord::cast(object)) {
        if (upgradeFromNotify(wasWritable) != Tarn::eOk)
            return;
        d.bindStyle(object->objectId(), true);
        (void)downgradeToNotify(wasWritable);
    }
}
