// A dimension in a drawing is a persistent reactor of its style record: closing the record after a change that
// matters rebuilds the dimension, and erasing it moves the dimension to the drawing's current style.

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/dimension_imp.h"
#include "database/core/database_imp.h"
#include "database/objects/object_imp.h"
#include "database/undo/object_undo.h"

#include <memory>

namespace {

KoDbDatabase* drawingOf(const KoDbDimension& dimension)
{
    if (KoDbDatabase* own = dimension.database())
        return own;
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// A dimension joining or leaving its style's reactors changes the style's reactor list only: the other
// dimensions of the style are passed over (each would be opened, so that adding or restyling the dimensions of a
// drawing would cost the square of their number), while every other reactor of the style hears it as a change.
void leaveStyle(KoDbObjectId style, KoDbObjectId dimension)
{
    KoDbDimStyleTableRecord* record = nullptr;
    if (kodbOpenDimStyleTableRecord(record, style, KoDb::kForWrite) != Tarn::eOk)
        return;
    const kodb::ChangeOfReactorsAlone alone(*record);
    (void)record->removePersistentReactor(dimension);
    (void)record->close();
}

// Suppresses a drawing's notifications for a scope, unless they are suppressed already.
class QuietNotifications
{
public:
    explicit QuietNotifications(KoDbDatabase* database) : mDrawing(KoDbImpDatabase::of(database))
    {
        if (!mDrawing || mDrawing->notificationsDisabled())
            mDrawing = nullptr;
        else
            mDrawing->suppressNotification();
    }
    ~QuietNotifications()
    {
        if (mDrawing)
            mDrawing->reenableNotification();
    }
    QuietNotifications(const QuietNotifications&) = delete;
    QuietNotifications& operator=(const QuietNotifications&) = delete;

private:
    KoDbImpDatabase* mDrawing;
};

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
    if (own.isValid() && !dimensionStyle.isNull() && dimensionStyle.database() == own.database()) {
        KoDbDimStyleTableRecord* record = nullptr;
        if (kodbOpenDimStyleTableRecord(record, dimensionStyle, KoDb::kForWrite) == Tarn::eOk) {
            const kodb::ChangeOfReactorsAlone alone(*record);
            kodb::addPersistentReactorUnheardOfListChanges(*record, own, ofOwnClass());
            flags |= kStyleReactor;
            const KoDbAnnotativeObjectPE* fromStyle = KoDbAnnotativeObjectPE::of(record);
            const KoDbAnnotativeObjectPE* mine = KoDbAnnotativeObjectPE::of(&owner);
            if (synchronise && fromStyle && mine) {
                const bool annotative = fromStyle->annotative(record);
                if (annotative != mine->annotative(&owner))
                    (void)mine->setAnnotative(&owner, annotative);
            }
            (void)record->close();
        }
    }
    markContextsForRecompute(true);
    // The style goes first among the recent styles of the drawing it belongs to, even while the dimension is in
    // no drawing yet.
    if (dimensionStyle.isValid())
        if (KoDbDatabase* styles = dimensionStyle.database())
            (void)kodb::markDimStyleUsed(styles, dimensionStyle);
}

void KoDbImpDimension::registerWithStyle()
{
    if ((flags & kStyleReactor) || isNotifyEnabled() || objectId().isNull() || dimensionStyle.isNull())
        return;
    // A clone made for another drawing still names the source's style until its ids are translated: that record
    // must not keep it as a reactor, which would outlive the copy.
    if (dimensionStyle.database() != objectId().database())
        return;
    KoDbDimStyleTableRecord* record = nullptr;
    if (kodbOpenDimStyleTableRecord(record, dimensionStyle, KoDb::kForWrite) != Tarn::eOk)
        return;
    const kodb::ChangeOfReactorsAlone alone(*record);
    (void)setSendModify(record);
    kodb::addPersistentReactorUnheardOfListChanges(*record, objectId(), ofOwnClass());
    flags |= kStyleReactor;
    const QuietNotifications quiet(record->database());
    (void)record->close();
}

bool KoDbImpDimension::hearsNothingOfReactorListChange(KoDbObjectId notifier) const
{
    return ofOwnClass() && notifier == dimensionStyle;
}

bool KoDbImpDimension::ofOwnClass() const
{
    const KoRxClass* kind = publicObject()->isA();
    for (const KoRxClass* own :
         {KoDbRotatedDimension::desc(), KoDbAlignedDimension::desc(), KoDbRadialDimension::desc(),
          KoDbDiametricDimension::desc(), KoDb3PointAngularDimension::desc(), KoDb2LineAngularDimension::desc(),
          KoDbArcDimension::desc(), KoDbOrdinateDimension::desc(), KoDbRadialDimensionLarge::desc()})
        if (kind == own)
            return true;
    return false;
}

void KoDbImpDimension::takeCurrentStyle(KoDbDatabase* drawing)
{
    if (dimensionStyle.isNull())
        bindCurrentStyle(drawing);
}

void KoDbImpDimension::takeCurrentStyleWhenUnreadable(KoDbDatabase* drawing)
{
    // A style closed in memory is readable: a read open and its close would change nothing of it (its class does
    // nothing of its own for them), and the layout reads it next.
    if (kodb::restingObject(dimensionStyle, KoDbDimStyleTableRecord::desc()))
        return;
    KoDbDimStyleTableRecord* own = nullptr;
    if (kodbOpenKoDbObject(own, dimensionStyle, KoDb::kForRead) == Tarn::eOk) {
        (void)own->close();
        return;
    }
    bindCurrentStyle(drawing);
}

void KoDbImpDimension::bindCurrentStyle(KoDbDatabase* drawing)
{
    if (!drawing || !drawing->dimstyle().isValid())
        return;
    auto current = std::make_unique<KoDbDimStyleTableRecord>();
    KoDbDimStyleTableRecord* filled = current.get();
    if (drawing->getDimstyleData(filled) != Tarn::eOk)
        return;
    // It was laid out with the current variables under its own overrides, which it keeps: the overrides it
    // ends with are whatever of those differs from the style.
    if (const KoDmPropertyBaseSet own = kodb::readOverrides(dimension()); !own.empty()) {
        KoDmDimstyleData values(current->dimstyleData());
        for (const auto& [code, value] : own.values())
            (void)values.set(code, value);
        (void)current->setDimstyleData(values);
    }
    bindStyle(drawing->dimstyle(), true);
    (void)dimension()->setDimstyleData(current.get());
}

Tarn::ErrorStatus KoDbDimension::getDimstyleData(KoDbDimStyleTableRecord*& record) const
{
    if (!record || !KoDbDimStyleTableRecord::cast(record))
        return Tarn::eInvalidInput;
    const KoDbObjectId styleId = dimensionImp()->dimensionStyle;
    if (styleId.isNull())
        return Tarn::eInvalidDimStyle;
    KoDbDimStyleTableRecord* style = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenDimStyleTableRecord(style, styleId, KoDb::kForRead);
        opened != Tarn::eOk)
        return opened;
    KoDmDimstyleData values(style->dimstyleData());
    (void)style->close();
    const KoDmPropertyBaseSet overrides = kodb::readOverrides(this);
    for (const auto& [code, value] : overrides.values())
        (void)values.set(code, value);
    return record->setDimstyleData(values);
}

Tarn::ErrorStatus KoDbDimension::setDimstyleData(KoDbDimStyleTableRecord* record)
{
    assertWriteEnabled();
    if (!record || !KoDbDimStyleTableRecord::cast(record))
        return Tarn::eInvalidInput;
    KoDbDimStyleTableRecord* style = nullptr;
    if (const Tarn::ErrorStatus opened =
            kodbOpenDimStyleTableRecord(style, dimensionImp()->dimensionStyle, KoDb::kForRead);
        opened != Tarn::eOk)
        return opened;
    KoDmPropertyBaseSet differences;
    Tarn::ErrorStatus status = style->diffStyle(*record, differences);
    (void)style->close();
    if (status == Tarn::eOk)
        status = kodb::setOverrides(this, differences);
    return status;
}

Tarn::ErrorStatus KoDbDimension::setDimstyleData(KoDbObjectId styleId)
{
    KoDbDimStyleTableRecord* record = nullptr;
    if (const Tarn::ErrorStatus opened = kodbOpenDimStyleTableRecord(record, styleId, KoDb::kForRead);
        opened != Tarn::eOk)
        return opened;
    const Tarn::ErrorStatus status = setDimstyleData(record);
    (void)record->close();
    return status;
}

void KoDbDimension::setDimVars()
{
    assertWriteEnabled();
    KoDbDatabase* drawing = drawingOf(*this);
    if (!drawing)
        return;
    KoDbDimStyleTableRecord* current = kodb::takeScratchDimStyle();
    if (drawing->getDimstyleData(current) == Tarn::eOk) {
        dimensionImp()->bindStyle(drawing->dimstyle(), true);
        (void)setDimstyleData(current);
    }
    kodb::giveBackScratchDimStyle(current);
}

// A dimension made without a style takes the current variables of the drawing it is given to: the current style,
// and what the current variables differ in from it as overrides.
void KoDbDimension::subSetDatabaseDefaults(KoDbDatabase* database)
{
    KoDbEntity::subSetDatabaseDefaults(database);
    dimensionImp()->takeCurrentStyle(database);
}

// While undo, redo or an abort plays records back, the dimension's own records give back what it did about its
// style's change; a reaction then would lay it out, or bind it to another style, in the midst of that playback, and
// what the reaction made would outlive the playback: a block with two sets of graphics, or a block of no dimension.

void KoDbDimension::objectClosed(KoDbObjectId objectId)
{
    KoDbImpDimension& d = *dimensionImp();
    if (objectId != d.dimensionStyle || isErased() || kodb::undo::isPlayingBack(d.databaseImp()))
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
        d.markContextsForRecompute(true);
    (void)recomputeDimBlock(false);
    // The close that follows must not rebuild a second time.
    d.flags |= KoDbImpDimension::kReactingToStyle;
    (void)downgradeToNotify(wasWritable);
    d.flags &= static_cast<std::uint8_t>(~KoDbImpDimension::kReactingToStyle);
}

void KoDbDimension::erased(const KoDbObject* object, bool erasing)
{
    KoDbImpDimension& d = *dimensionImp();
    if (isErased() || d.dimensionStyle.isNull() || !object || object->database() != d.dimensionStyle.database() ||
        kodb::undo::isPlayingBack(d.databaseImp()))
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
