// Leaders and frames made annotative or not: the overall scale moves between DIMSCALE and the sizes of their
// overrides, and every scale's data agree with the one that is synchronised.

#include <kodb/annotation/leaders/fcf.h>
#include <kodb/annotation/leaders/leader.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/leaders/fcf_imp.h"
#include "annotation/leaders/leader_imp.h"
#include "objects/scales/held_context_manager.h"

#include <cmath>
#include <initializer_list>

namespace {

// Below this a product of scales counts as 1.
constexpr double kUnitScale = 8.9e-15;

KoDbImpDimObj* dimObjOf(KoDbObject* object)
{
    if (auto* leader = KoDbLeader::cast(object))
        return leader->leaderImp();
    if (auto* frame = KoDbFcf::cast(object))
        return frame->fcfImp();
    return nullptr;
}

double ratioOf(const KoDbAnnotScaleObjectContextData* data)
{
    double ratio = 1.0;
    if (!data || data->getScale(ratio) != Tarn::eOk || ratio == 0.0)
        return 1.0;
    return ratio;
}

} // namespace

namespace kodb {

bool leaderTakesAnnotativeState(KoDbObject* object, bool annotative, Tarn::ErrorStatus& status)
{
    KoDbImpDimObj* d = dimObjOf(object);
    if (!d)
        return false;
    status = d->updateAnnotative(annotative);
    return true;
}

bool leaderSetFromStyle(KoDbObject* object, bool& changed, Tarn::ErrorStatus& status)
{
    KoDbImpDimObj* d = dimObjOf(object);
    if (!d)
        return false;
    changed = false;
    status = Tarn::eOk;
    const KoDbAnnotativeObjectPE* mine = KoDbAnnotativeObjectPE::of(object);
    if (d->dimensionStyle.isNull() || !mine)
        return true;
    bool annotative = false;
    {
        KoDbObjectPointer<KoDbDimStyleTableRecord> style(d->dimensionStyle, KoDb::kForRead);
        if ((status = style.status()) != Tarn::eOk)
            return true;
        const KoDbAnnotativeObjectPE* fromStyle = KoDbAnnotativeObjectPE::of(style.object());
        annotative = fromStyle && fromStyle->annotative(style.object());
    }
    if (mine->annotative(object) != annotative && mine->setAnnotative(object, annotative) == Tarn::eOk)
        changed = true;
    return true;
}

} // namespace kodb

// Without data of the current scale nothing changes. Leaving annotation scaling, DIMSCALE takes the size of the
// current scale; entering it, the sizes that DIMSCALE and the current scale gave take both into their values (a
// frame's text, a leader's text and arrowhead) and DIMSCALE becomes 0.
Tarn::ErrorStatus KoDbImpDimObj::updateAnnotative(bool annotative)
{
    KoDbObject* object = publicEntity();
    auto* leader = KoDbLeader::cast(object);
    const KoDbAnnotScaleObjectContextData* data =
        leader ? static_cast<const KoDbAnnotScaleObjectContextData*>(leader->leaderImp()->currentData())
               : KoDbFcf::cast(object)->fcfImp()->currentData();
    if (!data)
        return Tarn::eOk;
    if (!annotative)
        return setVariable(kDimscaleCode, kodb::HeaderValue::ofReal(1.0 / ratioOf(data)));
    if (KoDbDatabase* drawing = object->database()) {
        double factor = getCurrentAnnoScaleFactor(drawing, object);
        if (!(factor > 0.0))
            factor = 1.0;
        const double f = dimensionScale() * factor;
        if (std::fabs(f - 1.0) > kUnitScale)
            for (const std::int16_t code : {kDimtxtCode, kDimaszCode}) {
                if (code == kDimaszCode && !leader)
                    continue;
                if (const Tarn::ErrorStatus status =
                        setVariable(code, kodb::HeaderValue::ofReal(f * realVariable(code)));
                    status != Tarn::eOk)
                    return status;
            }
    }
    return setVariable(kDimscaleCode, kodb::HeaderValue::ofReal(0.0));
}

Tarn::ErrorStatus KoDbObjectContextLeaderPE::synchronizeContextData(const KoDbObject* object,
                                                                    const KoDbObjectContext& context) const
{
    return kodb::synchronizeEveryScale<KoDbLeaderObjectContextData>(
        *this, object, context, [](const KoDbLeaderObjectContextData& given, KoDbLeaderObjectContextData& other) {
            (void)other.setFurtherVertices(given.furtherVertices());
            (void)other.setHorizontal(given.horizontal());
        });
}

Tarn::ErrorStatus KoDbObjectContextFcfPE::synchronizeContextData(const KoDbObject* object,
                                                                 const KoDbObjectContext& context) const
{
    return kodb::synchronizeEveryScale<KoDbFcfObjectContextData>(
        *this, object, context, [](const KoDbFcfObjectContextData& given, KoDbFcfObjectContextData& other) {
            (void)other.setLocation(given.location());
            (void)other.setHorizontal(given.horizontal());
        });
}

namespace {

// What the close of a changed leader or frame does, but for a close that only ends a notification.
void closeChanged(KoDbEntity& entity, KoDbImpDimObj& d)
{
    if (!entity.isWriteEnabled() || !entity.isModified() || entity.isUndoing() || !entity.database())
        return;
    if (entity.isNotifyEnabled() || entity.isNotifying())
        return;
    d.settleZeroDimScale();
    if (const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(&entity))
        (void)pe->saveContextData(&entity);
}

// Undo and redo take back the mark that shows every scale, unless the document keeps it.
void dropShowAllScalesOnReplay(const KoDbEntity& entity, bool& showAllScales)
{
    if (!entity.isUndoing())
        return;
    if (const KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
        !globals || !globals->keepsRegenerationMarks())
        showAllScales = false;
}

} // namespace

Tarn::ErrorStatus KoDbLeader::subClose()
{
    closeChanged(*this, *leaderImp());
    dropShowAllScalesOnReplay(*this, leaderImp()->showAllScales);
    return KoDbCurve::subClose();
}

Tarn::ErrorStatus KoDbFcf::subClose()
{
    closeChanged(*this, *fcfImp());
    dropShowAllScalesOnReplay(*this, fcfImp()->showAllScales);
    return KoDbEntity::subClose();
}
