// The audit of a viewport: its sheet geometry, view, drawing aids and frozen layers.

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/symbols/layers/layer_table.h>

#include "entities/curves/curve/curve_audit.h"
#include "entities/viewports/viewport_imp.h"
#include "symbols/views/side_records.h"

#include <cstdio>
#include <vector>

namespace {

// audit() drops these bits before its checks and once more after a find, when it asks for a regen
// instead.
constexpr std::uint32_t kChangeBits =
    kodb::kVpRegenNeeded | kodb::kVpViewChanged | kodb::kVpAidsChanged | kodb::kVpSheetChanged;

// A value that must be a real above 0: reported with "Not > 0" and made 1.
bool auditPositive(KoDbAuditInfo* info, const KoDbObject* object, const char16_t* name, double& value)
{
    // A NaN fails every comparison and so is reported. The difference value - value is 0 for a
    // finite number but NaN for an infinity, so 1e300 passes and +infinity does not.
    if (value > 0.0 && value == value && value - value == 0.0)
        return false;
    info->printError(object, name, u"Not > 0", u"1");
    if (info->fixErrors())
        value = 1.0;
    // The fault counts whether or not it was repaired, so a run that only reports gives a true
    // tally.
    return true;
}

// The sheet: a paper-space viewport on layer "0", a real center, a positive size of a sane aspect ratio. Answers
// the number of faults.
std::int32_t auditSheet(KoDbAuditInfo* info, KoDbViewport& viewport, KoDbImpViewport& v, KoDbDatabase* db)
{
    const bool fix = info->fixErrors();
    std::int32_t count = 0;
    // Without a database there is no layer "0" to compare with, so the layer check is skipped.
    if (db && v.isPaperSpaceViewport() && viewport.layerId() != db->layerZero()) {
        ++count;
        info->printError(&viewport, u"Paperspace vport layer", u"Not \"0\"", u"\"0\"");
        if (fix)
            (void)viewport.setLayer(db->layerZero());
    }
    if (kodb::auditPointCoordinates(info, v.center))
        ++count;
    count += auditPositive(info, &viewport, u"Width", v.width) ? 1 : 0;
    count += auditPositive(info, &viewport, u"Height", v.height) ? 1 : 0;
    // In a fixing run both sizes are above 0 by now. In a run that only reports, a width of 5 over
    // a height of 0 gives infinity and counts here as a second fault.
    const double ratio = v.width / v.height;
    // A width of 1e-12 with a height of 1 falls below the range. The repair resets both sides,
    // which makes the ratio exactly 1, and leaves the center where it is.
    if (ratio < 1e-10 || ratio > 1e10) {
        ++count;
        info->printError(&viewport, u"Aspect Ratio", u"Out of Range", u"1.0");
        if (fix) {
            v.width = 1.0;
            v.height = 1.0;
        }
    }
    return count;
}

// The drawing aids: real view center and snap base, and snap and grid increments that are not negative. Answers
// the number of faults.
std::int32_t auditAids(KoDbAuditInfo* info, KoDbViewport& viewport, KoDbImpViewport& v)
{
    std::int32_t count = 0;
    // The coordinate check takes a 3D point, so each 2D point is lifted to z = 0 and its x and y
    // are copied back only after a find.
    for (KoGePoint2d* point : {&v.viewCenter, &v.snapBase}) {
        KoGePoint3d flat(point->x, point->y, 0.0);
        if (kodb::auditPointCoordinates(info, flat)) {
            ++count;
            *point = KoGePoint2d(flat.x, flat.y);
        }
    }
    struct Increment
    {
        double* value;
        const char16_t* name;
    };
    for (const Increment& increment :
         {Increment{&v.snapIncrement.x, u"Snap X Increment"}, Increment{&v.snapIncrement.y, u"Snap Y Increment"},
          Increment{&v.gridIncrement.x, u"Grid X Increment"}, Increment{&v.gridIncrement.y, u"Grid Y Increment"}}) {
        // An increment of exactly 0 is accepted; only a negative one is a fault.
        if (!(*increment.value < 0.0))
            continue;
        ++count;
        info->printError(&viewport, increment.name, u"< 0.0", u"0.0");
        if (info->fixErrors())
            *increment.value = 0.0;
    }
    return count;
}

// Frozen layers must be live layers of the viewport's drawing; the others are removed. Answers the number of
// faults.
std::int32_t auditFrozenLayers(KoDbAuditInfo* info, KoDbViewport& viewport, KoDbImpViewport& v, KoDbDatabase* db)
{
    std::int32_t count = 0;
    // The bad ids are gathered first, because erasing from frozenLayers inside the loop would
    // disturb the iteration over it.
    std::vector<KoDbObjectId> bad;
    for (const KoDbObjectId layer : v.frozenLayers) {
        // The tests run from left to right, so the class of a layer is asked for only once its id
        // is known to be live. With no database the ownership test falls away.
        const bool valid = layer.isValid() && !layer.isErased() && (!db || layer.database() == db);
        const bool layerClass = valid && layer.objectClass()->isDerivedFrom(KoDbLayerTableRecord::desc());
        if (layerClass)
            continue;
        ++count;
        info->printError(&viewport, u"Frozen Layer Id", valid ? u"Wrong Type" : u"Not Valid", u"Remove it");
        bad.push_back(layer);
    }
    if (info->fixErrors())
        for (const KoDbObjectId layer : bad)
            v.frozenLayers.erase(layer);
    return count;
}

// A background must be a live background object of the viewport's drawing; another is removed.
bool auditBackground(KoDbAuditInfo* info, KoDbViewport& viewport, const KoDbImpViewport& v, KoDbDatabase* db)
{
    // A null id means that the viewport has no background, which is no fault.
    if (v.background.isNull())
        return false;
    const char16_t* fault = nullptr;
    std::int32_t kind = 0;
    // drawableTypeOf also fills in kind, which the next branch needs; a kind without a slot in
    // PreviousBackgrounds is the wrong type.
    if (!v.background.isValid() || v.background.isErased() || (db && v.background.database() != db) ||
        kodb::drawableTypeOf(v.background, kind) != Tarn::eOk)
        fault = u"Not Valid";
    else if (kodb::PreviousBackgrounds::slotOfKind(kind) < 0)
        fault = u"Wrong Type";
    if (!fault)
        return false;
    info->printError(&viewport, u"Background Id", fault, u"Remove it");
    // setBackground stores the null id before it looks at the old background. The link is
    // therefore gone even if the call then fails on an unreadable old one, and its status can be
    // ignored.
    if (info->fixErrors())
        (void)viewport.setBackground(KoDbObjectId::kNull);
    return true;
}

} // namespace

Tarn::ErrorStatus KoDbViewport::audit(KoDbAuditInfo* info)
{
    // The base audit runs even without an info, and its status is later handed to settleAudit
    // together with what is found here.
    const Tarn::ErrorStatus base = KoDbEntity::audit(info);
    if (!info)
        return base;
    const bool fix = info->fixErrors();
    // Write access is demanded only when the run may repair.
    if (fix)
        assertWriteEnabled();
    KoDbImpViewport& v = *viewportImp();
    v.setStatus(kChangeBits, false);
    bool others = false;
    KoDbDatabase* db = database();
    std::int32_t count = auditSheet(info, *this, v, db);
    // The view.
    const KoGeVector3d& direction = v.viewDirection;
    // The squared length is compared, so the limit is a length of 0.001: a direction of (0.0005,
    // 0, 0) gives 2.5e-7 and is replaced.
    if (direction.x * direction.x + direction.y * direction.y + direction.z * direction.z < 1e-6) {
        ++count;
        info->printError(this, u"View Direction", u"Invalid", u"0.0 0.0 1.0");
        if (fix)
            v.viewDirection = KoGeVector3d(0.0, 0.0, 1.0);
    }
    // The compound assignment does not short-circuit, so each of these checks runs even after an
    // earlier one has found a fault.
    others |= auditAngleValue(info, v.twistAngle, this);
    for (double* value : {&v.viewHeight, &v.lensLength, &v.frontClip, &v.backClip})
        others |= auditReal(info, *value, nullptr, this);
    others |= auditAngleValue(info, v.snapAngle, this);
    count += auditAids(info, *this, v);
    count += auditFrozenLayers(info, *this, v, db);
    if (auditBackground(info, *this, v, db))
        ++count;
    const Tarn::ErrorStatus settled = kodb::settleAudit(info, base, count, others);
    if (count != 0 || others) {
        // The bits are cleared again after the repairs, and the single regen request stands in for
        // them.
        v.setStatus(kChangeBits, false);
        info->requestRegen();
    }
    return settled;
}
