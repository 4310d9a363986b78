// The audits of the 2D and 3D polylines and of their vertices: values that are not numbers, bits that no kind
// has, fits that lack their vertices, and vertices that differ from their owner.

#include <kodb/blocks/records/block_markers.h>
#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/open.h>
#include <kodb/runtime/classes/rx_class.h>

#include "entities/polylines/old_style/polyline2d_imp.h"
#include "entities/polylines/old_style/polyline3d_imp.h"
#include "entities/polylines/old_style/vertex_list.h"

#include <cmath>
#include <string_view>

namespace kodb::polylines {

/// The answer of an audit that found `found` errors of which the context fixed what it fixes.
Tarn::ErrorStatus auditAnswer(KoDbAuditInfo* info, std::int32_t found, Tarn::ErrorStatus base)
{
    // Nothing found leaves the context's counters alone and passes the earlier answer through.
    if (found == 0)
        return base;
    info->errorsFound(found);
    // The errors are counted in either mode, the fixes only when fixing. With three found, a
    // check-only run adds 3 errors and answers eLeftErrorsUnfixed; a fixing run adds 3 fixes as
    // well. Callers must therefore not have counted these findings themselves.
    if (!info->fixErrors())
        return Tarn::eLeftErrorsUnfixed;
    info->errorsFixed(found);
    return base == Tarn::eOk ? Tarn::eFixedAllErrors : base;
}

/// The kinds of a fit that a list holds: whether any control vertex and any fit vertex is there.
struct FitKinds
{
    bool control = false;
    bool fit = false;
};

} // namespace kodb::polylines

namespace {

using kodb::polylines::auditAnswer;

// The errors a value check added, by the count before and after it.
std::int32_t foundSince(KoDbAuditInfo* info, std::int32_t before)
{
    // Sees only what has reached the context's counter. Findings that a method still holds in its
    // own `found` are not in it until auditAnswer adds them.
    return info->numErrors() - before;
}

// Unfixed findings of the end check win over the answer of the checks before it.
Tarn::ErrorStatus withEndCheck(Tarn::ErrorStatus base, Tarn::ErrorStatus ends)
{
    if (base == Tarn::eLeftErrorsUnfixed || ends == Tarn::eLeftErrorsUnfixed)
        return Tarn::eLeftErrorsUnfixed;
    // With neither side unfixed, the earlier answer is kept unless it is eOk: eOk with
    // eFixedAllErrors gives eFixedAllErrors.
    return base != Tarn::eOk ? base : ends;
}

} // namespace

namespace kodb::polylines {

// The sequence end must be one, and the list must hold as many live entries as the header expects.
Tarn::ErrorStatus auditOwnedList(KoDbImpComplexHeader& header, KoDbEntity& entity, KoDbAuditInfo* info,
                                 std::int64_t expected, Tarn::ErrorStatus base)
{
    Tarn::ErrorStatus answer = withEndCheck(base, kodb::auditSequenceEnd(header, entity, *info, 0));
    std::int64_t live = 0;
    // Erased entries stay in the list but do not count. Five entries with two erased make 3 live
    // ones, which falls short of an expected 4. More than expected is no error.
    for (const Entry& entry : entriesOf(header))
        live += entry.erased ? 0 : 1;
    if (live < expected) {
        info->printError(&entity, u"Sub-entities", u"Fewer than expected", u"Left");
        // Vertices that are not there cannot be made up: this one stays unfixed.
        info->errorsFound(1);
        // Replaces whatever the earlier checks answered, even eFixedAllErrors, because this
        // finding stays open in a fixing run too.
        answer = Tarn::eLeftErrorsUnfixed;
    }
    return answer;
}

} // namespace kodb::polylines

// The vertex base: in the second pass the vertex takes its owner's layer, linetype, material and colour.
Tarn::ErrorStatus KoDbVertex::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbEntity::audit(auditInfo);
    // The base audit runs in each pass; only the comparison with the owner waits for the second. A
    // vertex without an owner has nothing to be compared with.
    if (!auditInfo || auditInfo->auditPass() != KoDbAuditInfo::PASS2 || ownerId().isNull())
        return base;
    // The vertices of the polyface mesh have no owner's values to follow.
    if (!isKindOf(KoDb2dVertex::desc()) && !isKindOf(KoDb3dPolylineVertex::desc()) &&
        std::u16string_view(isA()->name()) != u"KoDbPolygonMeshVertex")
        return base;
    KoDbEntity* owner = nullptr;
    // An owner that cannot be opened is no finding of the vertex. From here on the owner is open,
    // so no return may come before its close below.
    if (kodbOpenKoDbEntity(owner, ownerId(), KoDb::kForRead) != Tarn::eOk)
        return base;
    const bool fix = auditInfo->fixErrors();
    std::int32_t found = 0;
    // Counts into the local `found`, which auditAnswer passes to the context once at the end. It
    // makes the vertex writable before the setter that follows each call, and only when fixing, so
    // a check-only run leaves the vertex unwritten.
    auto report = [&](const char16_t* name) {
        auditInfo->printError(this, name, u"!= owner's", u"set to owner's");
        ++found;
        if (fix)
            assertWriteEnabled();
    };
    if (layerId() != owner->layerId()) {
        report(u"layer");
        if (fix)
            (void)setLayer(owner->layerId(), false);
    }
    if (linetypeId() != owner->linetypeId()) {
        report(u"linetype");
        if (fix)
            (void)setLinetype(owner->linetypeId(), false);
    }
    if (materialId() != owner->materialId()) {
        report(u"material");
        if (fix)
            (void)setMaterial(owner->materialId(), false);
    }
    if (color() != owner->color()) {
        report(u"color");
        if (fix)
            (void)setColor(owner->color(), false);
    }
    (void)owner->close();
    // One vertex can give up to four findings: a wrong layer and a wrong colour make `found` 2.
    return auditAnswer(auditInfo, found, base);
}

Tarn::ErrorStatus KoDb2dVertex::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbVertex::audit(auditInfo);
    // KoDbVertex::audit compares with the owner in the second pass and this method checks numbers
    // in the first, so a single call does one or the other.
    if (!auditInfo || auditInfo->auditPass() != KoDbAuditInfo::PASS1)
        return base;
    KoDbImp2dVertex* v = vertex2dImp();
    // The value checks below count in the context directly. Both counters are noted before the
    // first check, so that the end can tell this vertex's errors and fixes from those of objects
    // audited earlier.
    const std::int32_t before = auditInfo->numErrors();
    const std::int32_t fixesBefore = auditInfo->numFixes();
    KoGePoint3d place = v->position();
    // The checks work on local copies and put the replacement values there; the vertex itself
    // changes only in the fixing block.
    double xy[2] = {place.x, place.y};
    const bool badXy = auditRealArray(auditInfo, xy, 2, this);
    // Each result has a variable of its own so that both checks run. Joined by || in one
    // expression, a bad X or Y would skip the check of Z.
    const bool badZ = auditReal(auditInfo, place.z, u"Z", this);
    double tangent = v->tangent();
    double bulge = v->bulge();
    double start = v->startWidth();
    double end = v->endWidth();
    (void)auditAngleValue(auditInfo, tangent, this);
    (void)auditReal(auditInfo, bulge, u"Bulge", this);
    (void)auditReal(auditInfo, start, u"Start width", this);
    (void)auditReal(auditInfo, end, u"End width", this);
    if (foundSince(auditInfo, before) == 0)
        return base;
    if (auditInfo->fixErrors()) {
        assertWriteEnabled();
        // The position is set only when a coordinate was bad. The four other values are stored
        // after any finding, which rewrites the sound ones with what they already held.
        if (badXy || badZ)
            v->setPosition(KoGePoint3d(xy[0], xy[1], place.z));
        v->storeTangent(tangent);
        v->storeBulge(bulge);
        v->storeStartWidth(start);
        v->storeEndWidth(end);
    }
    // Every error must have its fix: two errors with one fix leave a difference, and the vertex
    // answers eLeftErrorsUnfixed.
    if (auditInfo->numFixes() - fixesBefore != foundSince(auditInfo, before))
        return Tarn::eLeftErrorsUnfixed;
    return base == Tarn::eOk ? Tarn::eFixedAllErrors : base;
}

Tarn::ErrorStatus KoDb2dPolyline::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbCurve::audit(auditInfo);
    // A polyline without an object id gets the base audit only. Otherwise the first pass checks
    // the header's own values, and the code after that block deals with the vertex list.
    if (!auditInfo || !objectId())
        return base;
    KoDbImp2dPolyline* p = poly2dImp();
    const bool fix = auditInfo->fixErrors();
    if (auditInfo->auditPass() == KoDbAuditInfo::PASS1) {
        const std::int32_t before = auditInfo->numErrors();
        const std::int32_t fixesBefore = auditInfo->numFixes();
        double elevation = p->elevation;
        double height = p->thickness();
        KoGeVector3d normal = p->normalValue();
        double start = p->defaultStartWidth;
        double end = p->defaultEndWidth;
        (void)auditReal(auditInfo, elevation, u"Z", this);
        // A bad thickness is counted here by hand, while the results of the auditReal calls are
        // ignored. Both must show in the counters for the comparison at the end of the pass to
        // come out even.
        if (auditThickness(auditInfo, height, this)) {
            auditInfo->errorsFound(1);
            if (fix)
                auditInfo->errorsFixed(1);
        }
        (void)auditUnitVector(auditInfo, normal, database());
        (void)auditReal(auditInfo, start, u"Start width", this);
        (void)auditReal(auditInfo, end, u"End width", this);
        // Holds the flag and curve type findings apart from those of the value checks, which are
        // in the context's counter already.
        std::int32_t found = 0;
        // Covers bits 3 to 6 and 8 to 15, which leaves bits 0, 1, 2 and 7 as the accepted ones.
        // Flags of 0x09 are reported because of the 0x08 in them.
        constexpr std::uint16_t kInvalidFlags = 0xFF78;
        if (p->flags & kInvalidFlags) {
            auditInfo->printError(this, u"Flags", u"Unexpected bits", u"Cleared");
            ++found;
        }
        if (p->curveType > 7) {
            auditInfo->printError(this, u"Curve type", u"Unexpected bits", u"Cleared");
            ++found;
        }
        // Both kinds of finding have to be asked for, since `found` is not in the counter yet. One
        // finding of either kind stores all the values again; those that passed go back unchanged.
        if (fix && (foundSince(auditInfo, before) > 0 || found > 0)) {
            assertWriteEnabled();
            p->elevation = elevation;
            p->storeThickness(height);
            (void)p->storeNormal(normal);
            p->defaultStartWidth = start;
            p->defaultEndWidth = end;
            p->flags &= static_cast<std::uint16_t>(KoDbImp2dPolyline::kValidFlags | KoDbImp2dPolyline::kGripRecording |
                                                   KoDbImp2dPolyline::kGripState);
            // Keeps the low three bits: 9 becomes 1, while a value from 0 to 7 stays as it is.
            p->curveType &= 7;
        }
        // Must be taken before auditAnswer, which adds `found` to the same counter; taken later, a
        // bad flag would pass for a failed value check.
        const std::int32_t checks = foundSince(auditInfo, before);
        const Tarn::ErrorStatus answered = auditAnswer(auditInfo, found, base);
        if (checks == 0)
            return answered;
        // Compares the totals of both kinds, auditAnswer having added its share to each counter.
        // One bad width and one bad flag, both fixed, compare as 2 with 2.
        if (auditInfo->numFixes() - fixesBefore != foundSince(auditInfo, before))
            return Tarn::eLeftErrorsUnfixed;
        return answered == Tarn::eOk ? Tarn::eFixedAllErrors : answered;
    }
    // A polyline needs two vertices; one with fewer cannot be mended.
    const Tarn::ErrorStatus ends = kodb::auditSequenceEnd(*p, *this, *auditInfo, 2);
    // Returns before any vertex is visited, so neither the fit check nor the audit of the
    // sub-entities runs on such a list.
    if (ends == Tarn::eUnrecoverableErrors)
        return ends;
    std::int32_t found = 0;
    const KoDb::Poly2dType type = p->polyType();
    // Only the two spline types are looked into. A spline needs at least one control vertex and
    // one fitted vertex, and vertices made by a curve fit count as fitted too.
    if (type == KoDb::k2dQuadSplinePoly || type == KoDb::k2dCubicSplinePoly) {
        bool control = false;
        bool fitted = false;
        (void)kodb::polylines::forEachVertex(*p, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
            if (const KoDb2dVertex* v = KoDb2dVertex::cast(&entity)) {
                control = control || v->vertexType() == KoDb::k2dSplineCtlVertex;
                fitted =
                    fitted || v->vertexType() == KoDb::k2dSplineFitVertex || v->vertexType() == KoDb::k2dCurveFitVertex;
            }
            // Turns false once both kinds are seen, when further vertices could not change the
            // outcome.
            return !(control && fitted);
        });
        if (!control || !fitted) {
            auditInfo->printError(this, u"Spline fit", u"Lacks its vertices", u"Made simple");
            ++found;
            if (fix) {
                assertWriteEnabled();
                (void)p->storePolyType(KoDb::k2dSimplePoly);
            }
        }
    }
    // The answers are joined from the inside out: base with the sequence end, then the findings of
    // this method, then the sub-entities. An unfixed end survives the middle step, because
    // auditAnswer replaces only eOk by eFixedAllErrors.
    return kodb::auditSubEntities(*p, *this, auditInfo, auditAnswer(auditInfo, found, withEndCheck(base, ends)));
}

Tarn::ErrorStatus KoDb3dPolylineVertex::audit(KoDbAuditInfo* auditInfo)
{
    // The vertex base is audited first, as an argument, and its answer goes in as the one to
    // return when the point is sound.
    return kodb::polylines::auditPointVertex(*this, auditInfo, KoDbVertex::audit(auditInfo));
}

namespace kodb::polylines {

// Each coordinate of a point vertex must be a finite number; one error for any that is not.
Tarn::ErrorStatus auditPointVertex(KoDbVertex& vertex, KoDbAuditInfo* info, Tarn::ErrorStatus base)
{
    if (!info || info->auditPass() != KoDbAuditInfo::PASS1)
        return base;
    KoGePoint3d place = vertex.vertexImp()->position();
    double values[3] = {place.x, place.y, place.z};
    const std::int32_t before = info->numErrors();
    const std::int32_t fixesBefore = info->numFixes();
    // True when at least one coordinate was bad; `values` then holds what is to be stored. A sound
    // point returns here without being made writable.
    if (!auditRealArray(info, values, 3, &vertex))
        return base;
    if (info->fixErrors()) {
        vertex.assertWriteEnabled();
        vertex.vertexImp()->setPosition(KoGePoint3d(values[0], values[1], values[2]));
    }
    if (info->numFixes() - fixesBefore != info->numErrors() - before)
        return Tarn::eLeftErrorsUnfixed;
    return base == Tarn::eOk ? Tarn::eFixedAllErrors : base;
}

} // namespace kodb::polylines

// A quadratic fit is reported like a cubic one, only when it lacks its control or fit vertices.
Tarn::ErrorStatus KoDb3dPolyline::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbCurve::audit(auditInfo);
    // All the checks of this method concern the vertex list and belong to the second pass; the
    // first has only the base audit.
    if (!auditInfo || !objectId() || auditInfo->auditPass() != KoDbAuditInfo::PASS2)
        return base;
    KoDbImp3dPolyline* p = poly3dImp();
    const bool fix = auditInfo->fixErrors();
    const Tarn::ErrorStatus ends = kodb::auditSequenceEnd(*p, *this, *auditInfo, 2);
    if (ends == Tarn::eUnrecoverableErrors)
        return ends;
    std::int32_t found = 0;
    bool control = false;
    bool fitted = false;
    (void)kodb::polylines::forEachVertex(*p, KoDb::kForRead, [&](KoDbEntity& entity, KoDbObjectId) {
        // The walk is made for a simple polyline as well, since that one must hold neither kind,
        // whereas a fit must hold both. Entities of another class are passed over.
        if (const auto* v = KoDb3dPolylineVertex::cast(&entity)) {
            control = control || v->vertexType() == KoDb::k3dControlVertex;
            fitted = fitted || v->vertexType() == KoDb::k3dFitVertex;
        }
        return !(control && fitted);
    });
    if (p->polyType != KoDb::k3dSimplePoly) {
        if (!control || !fitted) {
            auditInfo->printError(this, u"Spline fit", u"Lacks its vertices", u"Made simple");
            ++found;
            if (fix) {
                assertWriteEnabled();
                p->polyType = KoDb::k3dSimplePoly;
            }
        }
    } else if (control || fitted) {
        // One vertex of either kind is enough, and the whole list counts as one finding however
        // many there are.
        auditInfo->printError(this, u"Simple polyline", u"Holds fit vertices", u"Straightened");
        ++found;
        if (fix) {
            assertWriteEnabled();
            // The type is set to a fit before the call, so that straightenVertices meets a fitted
            // polyline and not one that claims to be simple. The list no longer tells which fit it
            // came from.
            p->polyType = KoDb::k3dCubicSplinePoly;
            (void)p->straightenVertices(true);
        }
    }
    // Comes last, so the sub-entities are audited as the repairs above have left them.
    return kodb::auditSubEntities(*p, *this, auditInfo, auditAnswer(auditInfo, found, withEndCheck(base, ends)));
}
