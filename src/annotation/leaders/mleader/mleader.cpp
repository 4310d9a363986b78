// The multileader: its class, its scale-independent settings, its override flags, posting, erase, audit, the
// version marker in its extended data and the decomposition for the oldest format.

#include <kodb/annotation/leaders/mleader.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/proxies/proxy.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/basics/queue.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/leaders/mleader/mleader_imp.h"
#include "database/filers/exchange/shared_group_codes.h"

#include <cmath>

// Keeps a multileader's common settings in its implementation object and carries changes down to
// the data of its scales. The setters for block scale and colors store the value, mark it as
// overridden, and then update the block references or texts that the scales hold. The style works
// the other way: when it closes after a change, the multileader applies it again. Highlighting and
// unhighlighting share one flag, so that a regeneration queued by the first is answered by another
// from the second. Saving to the oldest format explodes the entity into a block and returns a
// reference to it.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbMLeader, KoDbEntity, .drawingVersion = KoDb::kZsf2010,
                                           .maintenanceVersion = 53,
                                           .proxyFlags = KoDbProxyFlags::kEraseAllowed |
                                                         KoDbProxyFlags::kDisablesProxyWarning,
                                           .ztxName = u"MULTILEADER", .appName = u"KODB_MLEADER_CLASS")

namespace {

constexpr const char16_t* kVersionApp = u"TARN_MLEADERVER";
constexpr std::int32_t kCurrentLayoutMark = 2;
// Valid types run from 0 to 26, one bit each in the flag word.
constexpr std::int32_t kOverrideCount = 27;

// A type outside the 27 flags is the caller's mistake.
void checkOverrideType(std::int32_t type)
{
    // This guards the shifts in overridden() and setOverridden(): type 26 selects the highest bit
    // in use, while shifting a 32-bit value by 32 or more is undefined.
    if (type < 0 || type >= kOverrideCount)
        KODB_FATAL(u"multileader override type out of range");
}

} // namespace

// The implementation

KoDbImpMLeader::KoDbImpMLeader(KoDbMLeader* mleader) : KoDbImpEntity(mleader), blockScale(1.0, 1.0, 1.0) {}

KoDbImpMLeader::~KoDbImpMLeader()
{
    // The array holds plain pointers, so removing the elements would not free the records.
    for (AnnotationGripAppData* record : annoAppData)
        delete record;
    blockAttributes.clear();
    arrowheadOverrides.clear();
    delete mContextManager;
}

bool KoDbImpMLeader::overridden(std::int32_t type) const
{
    checkOverrideType(type);
    // Type 3 tests the mask 8, so flags of 12 (bits 2 and 3) answer true and flags of 4 answer
    // false.
    return (overrideFlags & (1u << type)) != 0;
}

// Touches one bit and leaves the others: with flags 5, setting type 3 gives 13, and clearing it
// again gives 5.
void KoDbImpMLeader::setOverridden(std::int32_t type, bool value)
{
    checkOverrideType(type);
    if (value)
        overrideFlags |= 1u << type;
    else
        overrideFlags &= ~(1u << type);
}

// A multileader that is not yet in a database falls back to the host's working one. The result is
// null when there is no host, so callers have to test it.
KoDbDatabase* KoDbImpMLeader::drawing() const
{
    if (KoDbDatabase* own = mleader()->database())
        return own;
    const KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Does nothing, and reports nothing, for a multileader outside a database or not open for write.
void KoDbImpMLeader::writeVersionMarker()
{
    KoDbMLeader* m = mleader();
    KoDbDatabase* db = m->database();
    if (!db || !m->isWriteEnabled())
        return;
    (void)ensureMultileaderVersionApp(db);
    // The application name is registered just before, because extended data has to name a
    // registered application. The smart pointer frees the list when the function ends.
    resbufPointer marker(
        koutBuildList(kodb::ztx::kXDataAppName, kVersionApp, kodb::ztx::kXDataInteger16, kCurrentLayoutMark, RTNONE));
    if (marker.get())
        (void)m->setXData(marker.get());
}

// The public class

KoDbMLeader::KoDbMLeader() : KoDbEntity(new KoDbImpMLeader(this)) {}

KoDbMLeader::~KoDbMLeader()
{
    // This runs before the base class destructor, while the object still is a KoDbMLeader and its
    // members can be reached.
    if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(this))
        (void)pe->deleteContextData(this);
}

KoDbImpMLeader* KoDbMLeader::mleaderImp() const
{
    return static_cast<KoDbImpMLeader*>(imp());
}

Tarn::ErrorStatus KoDbMLeader::getClassID(kodb::platform::Guid* classId) const
{
    if (!classId)
        return Tarn::eNullPtr;
    *classId = kodb::platform::Guid{0x0F4B2C6E, 0x5A41, 0x4E1B, {0x9C, 0x2D, 0x71, 0x3E, 0xA8, 0x64, 0xB0, 0x15}};
    return Tarn::eOk;
}

// Appends the multileader to model space, stopping at the first step that fails and returning its
// status. The entity is not closed here.
Tarn::ErrorStatus KoDbMLeader::postMLeaderToDb(KoDbDatabase* db)
{
    if (!db)
        return Tarn::eNoDatabase;
    KoDbBlockTable* table = nullptr;
    if (const Tarn::ErrorStatus opened = db->getSymbolTable(table, KoDb::kForRead); opened != Tarn::eOk)
        return opened;
    KoDbObjectId spaceId;
    // The status is kept so that the table is closed on both paths, before the record is opened
    // for write.
    const Tarn::ErrorStatus found = table->getAt(kodbModelSpaceName, spaceId);
    (void)table->close();
    if (found != Tarn::eOk)
        return found;
    KoDbObjectPointer<KoDbBlockTableRecord> space(spaceId, KoDb::kForWrite);
    if (space.status() != Tarn::eOk)
        return space.status();
    return space->appendKoDbEntity(this);
}

bool KoDbMLeader::isOverride(PropertyOverrideType type) const
{
    assertReadEnabled();
    return mleaderImp()->overridden(type);
}

Tarn::ErrorStatus KoDbMLeader::setOverride(PropertyOverrideType type, bool isOverride)
{
    // Checked before write access is asked for, so a bad type stops the call with nothing touched.
    checkOverrideType(type);
    assertWriteEnabled();
    mleaderImp()->setOverridden(type, isOverride);
    return Tarn::eOk;
}

bool KoDbMLeader::enableAnnotationScale() const
{
    assertReadEnabled();
    return mleaderImp()->enableAnnotationScale;
}

Tarn::ErrorStatus KoDbMLeader::setEnableAnnotationScale(bool enable)
{
    assertWriteEnabled();
    mleaderImp()->enableAnnotationScale = enable;
    return Tarn::eOk;
}

double KoDbMLeader::scale() const
{
    assertReadEnabled();
    // An annotative multileader has no single scale and answers 0.0, a value that setScale()
    // refuses to take back.
    return mleaderImp()->isAnnotative() ? 0.0 : mleaderImp()->scale;
}

Tarn::ErrorStatus KoDbMLeader::setScale(double s)
{
    // Negative and nearly zero factors are refused: 5e-11 fails, 1e-10 passes.
    if (s < 0.0 || std::fabs(s) < 1e-10)
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    // Tested before anything is stored, so a refused call leaves the scale and its override flag
    // alone.
    if (m.isAnnotative())
        return Tarn::eInvalidContext;
    m.scale = s;
    m.setOverridden(kScale);
    // Only a lack of memory is passed on. By then the new scale and its flag are already stored.
    return m.rescale(m.current(), s) == Tarn::eOutOfMemory ? Tarn::eOutOfMemory : Tarn::eOk;
}

KoGeScale3d KoDbMLeader::blockScale() const
{
    assertReadEnabled();
    return mleaderImp()->blockScale;
}

Tarn::ErrorStatus KoDbMLeader::setBlockScale(const KoGeScale3d& s)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    m.blockScale = KoGeScale3d(s.sx, s.sx, s.sx);
    m.setOverridden(kBlockScale);
    // A context data whose placement ran short is scaled all the same; the answer tells of it.
    Tarn::ErrorStatus result = Tarn::eOk;
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale()) {
        if (!data->blockReference)
            continue;
        // A reference's factor is the block scale times the context's own scale: 2 at a context
        // scale of 48 gives 96.
        const double f = data->scale;
        (void)data->blockReference->setScaleFactors(
            KoGeScale3d(m.blockScale.sx * f, m.blockScale.sy * f, m.blockScale.sz * f));
        // The connection points are placed only if placing the block did not run out of memory.
        if (m.placeBlock(data) == Tarn::eOutOfMemory || m.placeConnectionPoints(data) == Tarn::eOutOfMemory)
            result = Tarn::eOutOfMemory;
        // Comes last, after the reference has been scaled and placed, and is done for a short
        // placement too.
        data->refreshBlockTransform();
    }
    return result;
}

KoCmColor KoDbMLeader::blockColor() const
{
    assertReadEnabled();
    return mleaderImp()->blockColor;
}

Tarn::ErrorStatus KoDbMLeader::setBlockColor(const KoCmColor& color)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    m.blockColor = color;
    m.setOverridden(kBlockColor);
    // Scales without a block reference are passed over; the color stored above remains the setting
    // for the whole multileader.
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale())
        if (data->blockReference)
            (void)data->blockReference->setColor(color);
    return Tarn::eOk;
}

KoCmColor KoDbMLeader::textColor() const
{
    assertReadEnabled();
    return mleaderImp()->textColor;
}

Tarn::ErrorStatus KoDbMLeader::setTextColor(const KoCmColor& color)
{
    assertWriteEnabled();
    KoDbImpMLeader& m = *mleaderImp();
    m.textColor = color;
    m.setOverridden(kTextColor);
    // The texts of all scales are recolored, not just the current one, so that switching scale
    // does not bring back the old color.
    for (KoDbImpMLeaderObjectContextData* data : m.everyScale())
        if (data->mtext)
            (void)data->mtext->setColor(color);
    return Tarn::eOk;
}

void* KoDbMLeader::getContextDataManager() const
{
    return mleaderImp()->contextDataManager;
}

Tarn::ErrorStatus KoDbMLeader::setContextDataManager(void* manager)
{
    // Only the pointer is exchanged; the manager held before is not deleted here.
    mleaderImp()->contextDataManager = manager;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::updateContentScale(KoDbMLeaderObjectContextData* data)
{
    return mleaderImp()->updateContentScale(data);
}

void KoDbMLeader::subSetDatabaseDefaults(KoDbDatabase* db)
{
    KoDbEntity::subSetDatabaseDefaults(db);
    // A style chosen earlier is kept, and without a database there is no current style to take.
    if (!mleaderImp()->mleaderStyle.isNull() || !db)
        return;
    const KoDbObjectId current = db->mleaderstyle();
    if (current.isValid())
        (void)setMLeaderStyle(current);
}

Tarn::ErrorStatus KoDbMLeader::subErase(bool erasing)
{
    // The base class goes first: if it refuses, the link to the style stays as it was.
    if (const Tarn::ErrorStatus base = KoDbEntity::subErase(erasing); base != Tarn::eOk)
        return base;
    // Erasing removes the link to the style and unerasing restores it, hence the negated flag in
    // the call below. Nothing is done without a style or while the multileader is open for
    // notification.
    const KoDbObjectId style = mleaderImp()->mleaderStyle;
    if (style.isNull() || isNotifyEnabled())
        return Tarn::eOk;
    (void)KoDbImpMLeader::linkToStyle(style, *this, !erasing);
    return Tarn::eOk;
}

// Reacts to the closing of the multileader's own style only. The style is read first and the
// multileader opened for change afterwards, so that an unchanged style costs no write access.
void KoDbMLeader::objectClosed(KoDbObjectId id)
{
    KoDbImpMLeader& m = *mleaderImp();
    if (isErased() || id != m.mleaderStyle)
        return;
    bool changed = false;
    {
        // The inner block closes the style before it is applied below.
        KoDbObjectPointer<KoDbMLeaderStyle> style(id, KoDb::kForRead);
        if (style.status() != Tarn::eOk)
            return;
        changed = style->overwritePropChanged();
    }
    if (!changed)
        return;
    // Remembers the open state before the upgrade; downgradeToNotify() needs it to put that state
    // back.
    bool wasWritable = false;
    if (upgradeFromNotify(wasWritable) != Tarn::eOk)
        return;
    // The downgrade below runs whether or not write access was gained, because the upgrade itself
    // succeeded. The break points are recomputed after the style, as it may have changed the
    // geometry.
    if (isWriteEnabled()) {
        (void)m.applyMLeaderStyle();
        (void)m.recomputeBreakPoints();
    }
    (void)downgradeToNotify(wasWritable);
}

Tarn::ErrorStatus KoDbMLeader::audit(KoDbAuditInfo* info)
{
    const Tarn::ErrorStatus base = KoDbEntity::audit(info);
    KoDbDatabase* db = database();
    KoDbImpMLeader& m = *mleaderImp();
    // A valid style needs no repair, and without a database there is no current style to put in
    // its place.
    if (!db || !info || m.mleaderStyle.isValid())
        return base;
    info->printError(this, u"multileader style", u"Invalid", u"Current multileader style");
    info->errorsFound(1);
    // The finding is already counted, so this status is returned whatever the base check said.
    if (!info->fixErrors())
        return Tarn::eLeftErrorsUnfixed;
    assertWriteEnabled();
    m.mleaderStyle = db->mleaderstyle();
    if (base != Tarn::eOk)
        return base;
    info->errorsFixed(1);
    return Tarn::eFixedAllErrors;
}

Tarn::ErrorStatus KoDbMLeader::getSubentPathsAtGsMarker(KoDb::SubentType type, std::int64_t gsMarker,
                                                        const KoGePoint3d&, const KoGeMatrix3d&,
                                                        std::int32_t& pathCount, KoDbFullSubentPath*& paths,
                                                        std::int32_t, const KoDbObjectId*) const
{
    // Both outputs are set before the first return, so a caller never sees stale values after a
    // refusal.
    pathCount = 0;
    paths = nullptr;
    // Markers start at 1; index 0 is turned away by getGsMarkersAtSubentPath() as well.
    if (type != KoDb::kSubentOfClass || gsMarker < 1)
        return Tarn::eNotApplicable;
    // The array is allocated with new[] and passes to the caller, who must release it with
    // delete[].
    paths = new KoDbFullSubentPath[1];
    paths[0] = KoDbFullSubentPath(objectId(), KoDb::kSubentOfClass, gsMarker);
    pathCount = 1;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::getGsMarkersAtSubentPath(const KoDbFullSubentPath& path,
                                                        KoArray<std::int64_t>& gsMarkers) const
{
    const KoDbSubentId subent = path.subentId();
    if (subent.type() != KoDb::kSubentOfClass || subent.index() == 0)
        return Tarn::eNotApplicable;
    // The index is the marker itself, so marker 7 becomes index 7 and comes back as 7. It is
    // appended, and entries already in the array stay.
    gsMarkers.append(subent.index());
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::highlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    KoDbImpMLeader& m = *mleaderImp();
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    TarnInternalServices* internal = host ? host->tarnInternalServices() : nullptr;
    // The flag is tested first, so that highlighting several subentities in turn queues a single
    // regeneration. A path already highlighted, or a multileader that is not annotative or not in
    // a database, needs none.
    if (!m.regenQueued && internal && internal->isHighlightActive() && !internal->isPathHighlighted(path) &&
        database() && m.isAnnotative()) {
        m.regenQueued = true;
        const KoDbObjectId id = objectId();
        (void)kodbQueueForRegen(&id, 1);
    }
    return KoDbEntity::highlight(path, highlightAll);
}

Tarn::ErrorStatus KoDbMLeader::unhighlight(const KoDbFullSubentPath& path, bool highlightAll) const
{
    KoDbImpMLeader& m = *mleaderImp();
    // Regenerates only if highlight() did so before, and clears the flag so that the next
    // highlight can queue again.
    if (m.regenQueued) {
        m.regenQueued = false;
        const KoDbObjectId id = objectId();
        (void)kodbQueueForRegen(&id, 1);
    }
    return KoDbEntity::unhighlight(path, highlightAll);
}

void KoDbMLeader::gripStatus(std::int32_t status)
{
    if (status != 1)
        return;
    KoDbImpMLeader& m = *mleaderImp();
    for (AnnotationGripAppData* record : m.annoAppData)
        delete record;
    // The array must be emptied after the deletes, or the destructor would delete the same records
    // again.
    m.annoAppData.removeAll();
}

Tarn::ErrorStatus KoDbMLeader::getGripEntityUCS(const void*, KoGeVector3d& normal, KoGePoint3d& origin,
                                                KoGeVector3d& xAxis) const
{
    const KoDbImpMLeaderObjectContextData* data = mleaderImp()->current();
    // The three outputs are left untouched when there is no current data.
    if (!data)
        return Tarn::eNullPtr;
    normal = data->plane.normal();
    origin = data->plane.pointOnPlane();
    xAxis = data->plane.axis1();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbMLeader::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    // Only uniformly scaled, orthogonal transforms are taken. A scale of 2 along X and 1 along Y
    // and Z is refused, and the status tells the caller to explode first.
    if (!transform.isUniScaledOrtho(KoGeContext::gTol))
        return Tarn::eExplodeBeforeTransform;
    return KoDbEntity::getTransformedCopy(transform, copy);
}

// The release-13 format knows no multileaders: a block of the exploded pieces stands in.
KoDbObject* KoDbMLeader::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    exchangeXData = true;
    replaceId = KoDbObjectId::kNull;
    KoDbDatabase* db = database();
    if (static_cast<std::int32_t>(version) > static_cast<std::int32_t>(KoDb::kZsfR13) || !db)
        return nullptr;
    resbufPointer xdata(exchangeXData ? xData() : nullptr);
    KoArray<KoDbEntity*> pieces;
    // A failed explode may have produced some pieces already. They belong to this function until a
    // block takes them, so each early return below deletes them.
    if (explode(pieces) != Tarn::eOk || pieces.isEmpty()) {
        for (KoDbEntity* piece : pieces)
            delete piece;
        return nullptr;
    }
    KoDbBlockTable* table = nullptr;
    if (db->getSymbolTable(table, KoDb::kForWrite) != Tarn::eOk) {
        for (KoDbEntity* piece : pieces)
            delete piece;
        return nullptr;
    }
    // The name *U asks for an anonymous block, which the table numbers when the record is added.
    auto* record = new KoDbBlockTableRecord;
    (void)record->setName(u"*U");
    KoDbObjectId recordId;
    const Tarn::ErrorStatus added = table->add(recordId, record);
    (void)table->close();
    // A record that the table did not take still belongs to this function.
    if (added != Tarn::eOk) {
        delete record;
        for (KoDbEntity* piece : pieces)
            delete piece;
        return nullptr;
    }
    // A piece that the block accepts is closed, one that it rejects is deleted, so none is left
    // open or lost.
    for (KoDbEntity* piece : pieces) {
        // The oldest format has no lightweight polylines: the polyline's own stand-in goes in its place.
        if (auto* polyline = KoDbPolyline::cast(piece)) {
            KoDb2dPolyline* standIn = nullptr;
            if (polyline->convertTo(standIn, false) == Tarn::eOk && standIn) {
                delete piece;
                // Only the loop's own copy of the pointer changes. The array keeps the deleted
                // one, so it must not be walked again afterwards.
                piece = standIn;
            }
        }
        // Multiline text is broken up and its parts are appended one by one; the text itself never
        // enters the block and is deleted.
        if (auto* text = KoDbMText::cast(piece)) {
            KoArray<KoDbEntity*> parts;
            (void)text->explode(parts);
            for (KoDbEntity* part : parts)
                if (record->appendKoDbEntity(part) == Tarn::eOk)
                    (void)part->close();
                else
                    delete part;
            delete piece;
        } else if (record->appendKoDbEntity(piece) == Tarn::eOk) {
            (void)piece->close();
        } else {
            delete piece;
        }
    }
    (void)record->close();
    // Inserted at the origin, the block shows its pieces where they were exploded, since their
    // coordinates are not changed.
    auto* reference = new KoDbBlockReference(KoGePoint3d::kOrigin, recordId);
    // The extended data was read from the multileader before exploding and moves to the reference.
    if (exchangeXData && xdata.get())
        (void)reference->setXData(xdata.get());
    return reference;
}
