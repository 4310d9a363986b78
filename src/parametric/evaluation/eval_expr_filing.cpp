// The filing of evaluation expressions in both formats, and their audit.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "foundation/basics/message.h"
#include "parametric/evaluation/eval_expr_imp.h"
#include "parametric/evaluation/eval_graph_imp.h"
#include "parametric/evaluation/messages.h"

#include <string>

using namespace kodb::evaluation;

namespace {

/// Marks the current binary layout; a record of the older one starts with the node id.
constexpr std::uint32_t kCurrentLayout = 0xFFFFFFFF;
/// The only release of the older layout that also stored the format pair and the value.
constexpr std::int32_t kOldLayoutWithValue = 69;

// The groups of the "KoDbEvalExpr" subclass.
enum Group : std::int16_t {
    kGroupValueStart = 1,
    kGroupValueType = 70,
    kGroupNodeId = 90,
    kGroupFormatMajor = 98,
    kGroupFormatMinor = 99,
    kGroupReal = 140,
    // The same code as the node id, as kGroupInt16 is the same as the value type. They are told
    // apart by place: ztxInFields reads the type and the value right after the start group, so a
    // 90 there is a value and a 90 elsewhere is the node id.
    kGroupInt32 = 90,
    kGroupInt16 = 70,
    kGroupText = 300,
    kGroupPoint = 1010,
};

// What the exchange reader met, for the report of a missing group.
constexpr std::uint32_t kMetNodeId = 1;
// The marks are single bits that add up: 3 means that the node id and the major number were met
// and the minor was not.
constexpr std::uint32_t kMetFormatMajor = 2;
constexpr std::uint32_t kMetFormatMinor = 4;

} // namespace

Tarn::ErrorStatus KoDbEvalExpr::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDb::FilerType type = filer->filerType();
    // These two filers get nothing of the expression's own fields. zsfInFields stops at the same
    // place, which keeps writing and reading in step.
    if (type == KoDb::kIdFiler || type == KoDb::kPurgeFiler)
        return filer->filerStatus();
    // The order from here is the record's layout and must match the first branch of zsfInFields.
    // The format pair written is the current constant, not the pair read earlier, so an expression
    // refiled from an older record carries the current one. Single write results are dropped
    // because the filer's status is returned at the end.
    const KoDbImpEvalExpr* imp = impOf(this);
    (void)filer->writeUInt32(kCurrentLayout);
    (void)filer->writeUInt32(KoDbImpEvalExpr::kFormatMajor);
    (void)filer->writeUInt32(KoDbImpEvalExpr::kFormatMinor);
    (void)writeValue(filer, imp->value);
    (void)filer->writeUInt32(imp->nodeId);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbEvalExpr::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    if (KoDbObject::zsfInFields(filer) != Tarn::eOk)
        return filer->filerStatus();
    const KoDb::FilerType type = filer->filerType();
    if (type == KoDb::kIdFiler || type == KoDb::kPurgeFiler)
        return filer->filerStatus();
    KoDbImpEvalExpr* imp = impOf(this);
    std::uint32_t first = 0;
    if (filer->readUInt32(&first) != Tarn::eOk)
        return filer->filerStatus();
    // The first number decides the layout. 0xFFFFFFFF announces the current one, with the node id
    // last; anything else is already the node id of the older layout, so a first number of 12
    // means node 12.
    if (first == kCurrentLayout) {
        (void)filer->readUInt32(&imp->formatMajor);
        (void)filer->readUInt32(&imp->formatMinor);
        (void)readValue(filer, imp->value);
        (void)filer->readUInt32(&imp->nodeId);
    } else {
        imp->nodeId = first;
        KoDb::KoDbZsfVersion version{};
        KoDb::MaintenanceReleaseVersion maintenance{};
        (void)filer->zsfVersion(version, maintenance);
        // Other releases of the older layout end with the node id. Reading on for them would take
        // numbers that belong to whatever follows in the record; the value and the format pair
        // stay as they were.
        if (version == KoDb::kZsf2007 && maintenance == kOldLayoutWithValue) {
            (void)filer->readUInt32(&imp->formatMajor);
            (void)filer->readUInt32(&imp->formatMinor);
            (void)readValue(filer, imp->value);
        }
    }
    // The back pointer is never filed, and one left from before the read would name a graph that
    // this data does not belong to.
    imp->graph = nullptr;
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbEvalExpr::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbObject::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpEvalExpr* imp = impOf(this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbEvalExpr");
    (void)filer->writeUInt32(kGroupNodeId, imp->nodeId);
    (void)filer->writeUInt32(kGroupFormatMajor, KoDbImpEvalExpr::kFormatMajor);
    (void)filer->writeUInt32(kGroupFormatMinor, KoDbImpEvalExpr::kFormatMinor);
    const KoDbEvalVariant& value = imp->value;
    // An empty value leaves no groups at all, so a reader that meets no start group keeps the
    // value it had.
    if (value.type() == KoDbEvalVariant::kNone)
        return filer->filerStatus();
    (void)filer->writeString(kGroupValueStart, u"");
    (void)filer->writeInt16(kGroupValueType, value.type());
    // The group that carries the value follows from the data kind of its type code, not from the
    // code itself: all text types go out as 300 and all reals as 140. The true code travels in the
    // type group just before.
    switch (kodbGroupCodeToType(value.type())) {
    case kKoDbTypeReal: (void)filer->writeDouble(kGroupReal, value.real()); break;
    case kKoDbTypeInt32: (void)filer->writeInt32(kGroupInt32, value.int32()); break;
    case kKoDbTypeInt16:
    // Bytes share the 16-bit group, and storeValueItem reads both kinds back from the same 16-bit
    // field.
    case kKoDbTypeInt8: (void)filer->writeInt16(kGroupInt16, value.int16()); break;
    // A null text is written as an empty one, so the difference is lost on reading back.
    case kKoDbTypeText: (void)filer->writeString(kGroupText, value.text() ? value.text() : u""); break;
    case kKoDbTypePoint: (void)filer->writePoint3d(kGroupPoint, KoGePoint3d(value.x(), value.y(), value.z())); break;
    default: break;
    }
    return filer->filerStatus();
}

namespace {

// The item after the type of a value, stored by the data kind of that type. An object id is never made from a
// number in a file.
void storeValueItem(KoDbEvalVariant& value, std::int16_t type, const resbuf& item)
{
    switch (kodbGroupCodeToType(type)) {
    case kKoDbTypeReal: value = item.resval.rreal; break;
    case kKoDbTypeInt32:
        // The stored integer is dropped and the null id put in its place, while the value still
        // becomes one of the object-id type.
        if (type == KoDbEvalVariant::kObjectId)
            value = KoDbObjectId();
        else
            value = item.resval.rlong;
        break;
    case kKoDbTypeInt16:
    case kKoDbTypeInt8: value = item.resval.rint; break;
    case kKoDbTypeText: value = item.resval.rstring ? item.resval.rstring : u""; break;
    case kKoDbTypePoint:
        value = KoGePoint3d(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
        break;
    default: value.clear(); break;
    }
}

} // namespace

Tarn::ErrorStatus KoDbEvalExpr::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    // When the data is not at this class's subclass marker nothing is read, and the filer's status
    // says whether that is an error.
    if (KoDbObject::ztxInFields(filer) != Tarn::eOk || !filer->atSubclassData(u"KoDbEvalExpr"))
        return filer->filerStatus();
    KoDbImpEvalExpr* imp = impOf(this);
    // The node id waits in a local until the required groups have been checked, so a refused
    // object keeps its former one. The value and the format pair are stored as they are met and do
    // not have this protection.
    std::uint32_t nodeId = 0;
    std::uint32_t met = 0;
    resbuf item{};
    // Groups may come in any order, except that a value's start, type and payload follow one
    // another. An unknown group ends the reading with a refusal.
    while (!filer->atEndOfObject()) {
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        switch (item.restype) {
        case kGroupNodeId:
            nodeId = static_cast<std::uint32_t>(item.resval.rlong);
            met |= kMetNodeId;
            break;
        case kGroupFormatMajor:
            imp->formatMajor = static_cast<std::uint32_t>(item.resval.rlong);
            met |= kMetFormatMajor;
            break;
        case kGroupFormatMinor:
            imp->formatMinor = static_cast<std::uint32_t>(item.resval.rlong);
            met |= kMetFormatMinor;
            break;
        case kGroupValueStart: {
            resbuf typeItem{};
            resbuf valueItem{};
            // The type must come directly after the start group; without it the kind of the
            // payload is unknown.
            if (filer->readResBuf(&typeItem) != Tarn::eOk || typeItem.restype != kGroupValueType)
                return kodb::refuseZtxGroup(filer, typeItem.restype);
            const std::int16_t type = typeItem.resval.rint;
            // A type without a data kind clears the value and takes no payload item, so the next
            // item goes back to the loop as an ordinary group.
            if (kodbGroupCodeToType(type) == kKoDbTypeNone || type == KoDbEvalVariant::kNone) {
                imp->value.clear();
                break;
            }
            if (filer->readResBuf(&valueItem) != Tarn::eOk)
                return filer->filerStatus();
            storeValueItem(imp->value, type, valueItem);
            break;
        }
        default: return kodb::refuseZtxGroup(filer, item.restype);
        }
    }
    // The loop also ends when a read fails. That failure is reported first, before the groups it
    // cut off could be called missing.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The node id is required; the format pair only from the releases that began to write it.
    if ((met & kMetNodeId) == 0)
        return kodb::refuseMissingZtxGroup(filer, kGroupNodeId);
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    (void)filer->zsfVersion(version, maintenance);
    // Within the 2007 format the pair is required from maintenance release 56 on: 55 may lack it,
    // and any later format may not.
    const bool pairRequired = version > KoDb::kZsf2007 || (version == KoDb::kZsf2007 && maintenance > 55);
    if (pairRequired && (met & kMetFormatMajor) == 0)
        return kodb::refuseMissingZtxGroup(filer, kGroupFormatMajor);
    if (pairRequired && (met & kMetFormatMinor) == 0)
        return kodb::refuseMissingZtxGroup(filer, kGroupFormatMinor);
    imp->nodeId = nodeId;
    imp->graph = nullptr;
    return Tarn::eOk;
}

namespace {

std::u16string numberText(std::uint32_t number)
{
    std::u16string text;
    // Digits are put in front, lowest first: 305 grows as 5, 05, 305. The test comes after the
    // step so that 0 gives one digit rather than an empty text.
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + number % 10));
        number /= 10;
    } while (number != 0);
    return text;
}

} // namespace

Tarn::ErrorStatus KoDbEvalExpr::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbObject::audit(auditInfo);
    // The link to the graph is checked only after the first pass; in that pass, or without audit
    // info, the base class's result is the whole answer.
    if (!auditInfo || auditInfo->auditPass() == KoDbAuditInfo::PASS1)
        return base;
    KoDbImpEvalExpr* imp = impOf(this);
    KoDbEvalGraph* graph = nullptr;
    // The owner is opened as a graph, which fails both when there is no owner to open and when it
    // is something else.
    const bool opened = kodbOpenKoDbObject(graph, ownerId(), KoDb::kForRead) == Tarn::eOk;
    bool finding = false;
    std::uint32_t found = 0;
    if (!opened) {
        // Without a graph the only consistent node id is 0, so an expression that has one is at
        // fault and a loose one with 0 is not.
        finding = imp->nodeId != 0;
    } else {
        // The graph's records are compared by id: opening this expression again would fail while it is open.
        const KoDbImpEvalGraph* graphImp = kodb::evaluation::impOf(graph);
        const EvalNode* node = imp->nodeId == 0 ? nullptr : graphImp->findNode(imp->nodeId);
        // The link must hold both ways: the node that the id names must exist and must hold this
        // very object. An expression owned by a graph but with node id 0 is a finding too.
        finding = !node || node->objectId != objectId();
        found = imp->nodeId;
        for (const std::unique_ptr<EvalNode>& candidate : graphImp->nodes) {
            // A live record that holds this object names the id it ought to have. Erased records
            // are passed over, as their ids no longer stand for a node.
            if (finding && !candidate->erased() && candidate->objectId == objectId()) {
                found = candidate->id;
                break;
            }
        }
        (void)graph->close();
    }
    if (!finding)
        return base;
    // The error is counted and printed before the question of fixing, so an audit that only
    // reports still shows it.
    auditInfo->errorsFound(1);
    const std::u16string current = numberText(imp->nodeId);
    auditInfo->printError(this, current.c_str(), kodb::messageText(kodb::msg::evalExprNotInGraph), nullptr);
    if (!auditInfo->fixErrors())
        return Tarn::eLeftErrorsUnfixed;
    // Write access is asserted only here, once something is to be changed; a run that only checks
    // gets by without it.
    assertWriteEnabled();
    if (!opened) {
        imp->nodeId = 0;
        auditInfo->printError(this, u"0", kodb::messageText(kodb::msg::evalExprNodeIdCleared), nullptr);
    } else {
        imp->nodeId = found;
        const std::u16string repaired = numberText(found);
        auditInfo->printError(this, repaired.c_str(), kodb::messageText(kodb::msg::evalExprNodeIdSet), nullptr);
    }
    auditInfo->errorsFixed(1);
    // A failure of the base audit outranks the success of this repair, so it is not hidden behind
    // eFixedAllErrors.
    return base == Tarn::eOk ? Tarn::eFixedAllErrors : base;
}
