// The audit of a hatch: the links of an associative hatch to its boundary objects, a fill without a closed loop,
// and a pattern too dense to draw, which a fixing audit scales up by tens.

#include <kodb/database/audit/audit_info.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/geometry/linear/matrix2d.h>

#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/messages.h"

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kGrowth = 10.0;
constexpr double kMostGrowth = 1e10;

struct Counts
{
    int found = 0;
    int fixed = 0;
};

// The links to the boundary objects. Found errors are counted; a fix that removes the associativity fixes them all.
// `stop` is set when the removal's own failure must end the audit with its status.
Tarn::ErrorStatus auditBoundary(KoDbHatch& hatch, KoDbAuditInfo& info, Counts& counts, bool& stop)
{
    KoDbImpHatch& h = *hatch.hatchImp();
    const bool fix = info.fixErrors();
    // Removes the associativity; on success everything found so far counts as fixed.
    const auto removeAll = [&]() {
        const Tarn::ErrorStatus removed = h.removeAssociativity(true);
        if (removed == Tarn::eOk)
            counts.fixed = counts.found;
        return removed;
    };
    KoArray<KoDbObjectId> ids;
    KoArray<KoDbObjectId> external;
    const Tarn::ErrorStatus listed = hatch.getAssocObjIds(ids);
    const Tarn::ErrorStatus listedExternal =
        listed == Tarn::eOk ? h.findLoopTypeBoundaryIds(external, KoDbHatch::kExternal) : listed;
    // A list that memory cannot be had for says nothing of the boundary: the audit ends with the failure, rather
    // than taking the hatch's associativity for a boundary it could not list.
    if (listed == Tarn::eOutOfMemory || listedExternal == Tarn::eOutOfMemory) {
        stop = true;
        return Tarn::eOutOfMemory;
    }
    if (listed != Tarn::eOk || ids.isEmpty() || listedExternal != Tarn::eOk) {
        ++counts.found;
        info.printError(&hatch, u"Boundary", u"Undefined", u"Remove Associativity");
        if (!fix)
            return Tarn::eLeftErrorsUnfixed;
        const Tarn::ErrorStatus removed = removeAll();
        if (removed != Tarn::eOk) {
            stop = true;
            return removed;
        }
        return Tarn::eFixedAllErrors;
    }
    // The boundary object open now, closed when a report or a fix throws for want of memory.
    KoDbObject* object = nullptr;
    struct CloseOnThrow
    {
        KoDbObject*& object;
        ~CloseOnThrow()
        {
            if (object)
                (void)object->close();
        }
    } closer{object};
    for (int i = ids.length() - 1; i >= 0; --i) {
        object = nullptr;
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(object, ids[i], KoDb::kForRead);
        if (opened != Tarn::eOk)
            object = nullptr;
        if (opened == Tarn::eWasErased && !external.contains(ids[i]))
            continue;
        if (opened != Tarn::eOk) {
            ++counts.found;
            info.printError(&hatch, u"Boundary", u"Invalid Id", u"Remove Associativity");
            KoDbObject* erased = nullptr;
            if (kodbOpenKoDbObject(erased, ids[i], KoDb::kForRead, true) == Tarn::eOk)
                (void)erased->close();
            if (fix) {
                if (removeAll() == Tarn::eOk)
                    return Tarn::eFixedAllErrors;
                ++counts.found;
                info.printError(&hatch, u"Boundary", u"Error removing Associativity", u"");
                return Tarn::eLeftErrorsUnfixed;
            }
            continue;
        }
        if (!object->hasPersistentReactor(hatch.objectId())) {
            ++counts.found;
            info.printError(&hatch, u"Boundary", u"Missing a Reactor", u"Remove Associativity");
            if (fix) {
                if (object->upgradeOpen() != Tarn::eOk) {
                    (void)std::exchange(object, nullptr)->close();
                    const Tarn::ErrorStatus removed = removeAll();
                    return removed == Tarn::eOk ? Tarn::eFixedAllErrors : removed;
                }
                object->addPersistentReactor(hatch.objectId());
                ++counts.fixed;
            }
        }
        (void)std::exchange(object, nullptr)->close();
    }
    if (counts.found == 0)
        return Tarn::eOk;
    return counts.fixed < counts.found ? Tarn::eLeftErrorsUnfixed : Tarn::eFixedAllErrors;
}

// The status of the pattern lines of the scale data over the hatch's loops, computed afresh with the density
// check; the current scale's without data.
Tarn::ErrorStatus linesStatus(KoDbHatch& hatch, const KoDbHatchScaleContextData* scale)
{
    KoDbImpHatch& h = *hatch.hatchImp();
    KoDbHatchViewContextData* view = h.currentViewData();
    if (!scale || !view) {
        h.densityCheck = true;
        h.evaluateHatch1(false);
        KoGePoint2dArray starts, ends;
        return hatch.getHatchLinesData(starts, ends);
    }
    const KoDbHatchEvaluationLock lock(&hatch, scale, view);
    h.densityCheck = true;
    std::vector<KoGePoint2d> starts, ends;
    return h.evaluateInto(*view, starts, ends);
}

// Scales every pattern of the hatch by the factor: base points, offsets and dashes.
void growPatterns(KoDbImpHatch& h, double factor)
{
    h.forEachData([factor](KoDbHatchScaleContextData& data) {
        KoHatchPattern& pattern = data.scaleImp()->pattern;
        for (int i = 0; i < pattern.length(); ++i) {
            KoHatchPatLine& line = pattern[i];
            line.baseX *= factor;
            line.baseY *= factor;
            line.offsetX *= factor;
            line.offsetY *= factor;
            for (int j = 0; j < line.dashes.length(); ++j)
                line.dashes[j] *= factor;
        }
    });
    h.densityCheck = true;
    h.evaluateHatch1(false);
}

} // namespace

Tarn::ErrorStatus KoDbHatch::audit(KoDbAuditInfo* auditInfo)
{
    if (!auditInfo)
        return Tarn::eInvalidInput;
    KoDbAuditInfo& info = *auditInfo;
    const bool fix = info.fixErrors();
    if (fix)
        assertWriteEnabled();
    if (const Tarn::ErrorStatus status = KoDbEntity::audit(auditInfo); status != Tarn::eOk)
        return status;
    KoDbImpHatch& h = *hatchImp();
    Counts counts;
    Tarn::ErrorStatus status = Tarn::eOk;
    if (h.associative) {
        bool stop = false;
        status = auditBoundary(*this, info, counts, stop);
        if (stop) {
            info.errorsFound(counts.found);
            return status;
        }
    }
    if (h.solidFill || isGradient()) {
        bool usable = false;
        for (const KoHatchBoundaryLoop& loop : h.loops)
            usable = usable || (loop.type() & (kTextbox | kNotClosed)) == 0;
        if (!usable) {
            ++counts.found;
            info.printError(this, kodb::messageText(kodb::msg::hatchAuditNoClosedLoop), u"", u"");
            status = Tarn::eLeftErrorsUnfixed;
        }
    } else if (h.loops.empty()) {
        ++counts.found;
        info.printError(this, kodb::messageText(kodb::msg::hatchAuditNoBoundary), u"", u"");
        status = Tarn::eLeftErrorsUnfixed;
    } else {
        // Each scale's pattern is checked over the loops; a fix grows every scale's pattern alike.
        std::vector<const KoDbHatchScaleContextData*> scales;
        h.forEachData([&scales](KoDbHatchScaleContextData& data) {
            if (!KoDbHatchViewContextData::cast(&data))
                scales.push_back(&data);
        });
        if (scales.empty())
            scales.push_back(nullptr);
        bool dense = false;
        Tarn::ErrorStatus lines = Tarn::eOk;
        double grown = 1.0;
        for (const KoDbHatchScaleContextData* scale : scales) {
            lines = linesStatus(*this, scale);
            if (lines == Tarn::eHatchTooDense && !dense) {
                dense = true;
                ++counts.found;
            }
            if (!fix)
                continue;
            while (lines == Tarn::eHatchTooDense && grown < kMostGrowth) {
                grown *= kGrowth;
                h.patternScale *= kGrowth;
                growPatterns(h, kGrowth);
                lines = linesStatus(*this, scale);
            }
            if (lines == Tarn::eHatchTooDense)
                break;
        }
        h.evaluateHatch1(false);
        if (dense) {
            if (fix)
                ++counts.fixed;
            const char16_t* value = kodb::messageText(kodb::msg::hatchTooManyLines);
            if (!fix) {
                info.printError(this, value, u"", u"");
                status = Tarn::eLeftErrorsUnfixed;
            } else if (lines == Tarn::eHatchTooDense) {
                (void)setLineGenerationEnabled(false);
                info.printError(this, value, kodb::messageText(kodb::msg::hatchAuditLinesOff), u"");
                status = Tarn::eLeftErrorsUnfixed;
            } else {
                char16_t scale[64] = {};
                (void)asprintf_s(scale, 64, u"%6.0G", h.patternScale);
                info.printError(this, value, kodb::messageText(kodb::msg::hatchAuditRescaled), scale);
                if (status == Tarn::eOk)
                    status = Tarn::eFixedAllErrors;
            }
        }
    }
    if (counts.found != 0)
        info.errorsFound(counts.found);
    if (counts.fixed != 0)
        info.errorsFixed(counts.fixed);
    return status;
}
