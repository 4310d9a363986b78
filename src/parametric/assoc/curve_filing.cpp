/*
 * Files a line segment or a circular arc as a kind number followed by a fixed run of reals, and
 * builds the curve again from them. Both formats share the helpers that flatten a curve, give the
 * length of the run and rebuild it, so the three must agree on the order of the reals. The ZSF
 * functions record a refusal on the filer, while the ZTX ones only return it.
 */
#include "parametric/assoc/curve_filing.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/curves/circ_arc3d.h>
#include <kodb/geometry/curves/entity_kind.h>
#include <kodb/geometry/curves/line3d.h>

#include "parametric/assoc/ztx_items.h"

#include <array>

namespace kodb::assoc {

namespace {

// The kinds of curve that a stored curve may name.
constexpr std::array<std::int32_t, 10> kStoredKinds{11, 17, 19, 23, 27, 40, 41, 42, 44, 47};

// Being listed means that the number may name a stored curve, not that its fields can be filed;
// fieldCount tells that.
bool isStoredKind(std::int32_t kind)
{
    for (const std::int32_t k : kStoredKinds)
        if (k == kind)
            return true;
    return false;
}

// The fields of a curve as reals, the same in both formats: a line segment's two points; a circular arc's centre,
// normal, reference vector, radius and angles.
bool fieldsOf(const KoGeCurve3d& curve, std::vector<double>& fields)
{
    // The case chosen by type() is what makes each static cast valid. The order of the reals is
    // the stored format: a change here needs the same change to the indices in curveOf.
    switch (curve.type()) {
    case KoGe::kLineSeg3d: {
        const auto& line = static_cast<const KoGeLineSeg3d&>(curve);
        const KoGePoint3d s = line.startPoint();
        const KoGePoint3d e = line.endPoint();
        fields = {s.x, s.y, s.z, e.x, e.y, e.z};
        return true;
    }
    case KoGe::kCircArc3d: {
        const auto& arc = static_cast<const KoGeCircArc3d&>(curve);
        const KoGePoint3d c = arc.center();
        const KoGeVector3d n = arc.normal();
        const KoGeVector3d r = arc.refVec();
        fields = {c.x, c.y, c.z, n.x, n.y, n.z, r.x, r.y, r.z, arc.radius(), arc.startAng(), arc.endAng()};
        return true;
    }
    default: return false;
    }
}

// A segment's two points make 6 reals; an arc's three triples and three scalars make 12. The
// readers take 0 as a refusal.
std::size_t fieldCount(std::int32_t kind)
{
    return kind == KoGe::kLineSeg3d ? 6 : kind == KoGe::kCircArc3d ? 12 : 0;
}

// Call it only for a kind whose fieldCount is not 0, with that many reals in f: whatever is not a
// segment is built as an arc and reads up to f[11].
std::unique_ptr<KoGeCurve3d> curveOf(std::int32_t kind, const std::vector<double>& f)
{
    if (kind == KoGe::kLineSeg3d)
        return std::make_unique<KoGeLineSeg3d>(KoGePoint3d(f[0], f[1], f[2]), KoGePoint3d(f[3], f[4], f[5]));
    return std::make_unique<KoGeCircArc3d>(KoGePoint3d(f[0], f[1], f[2]), KoGeVector3d(f[3], f[4], f[5]),
                                           KoGeVector3d(f[6], f[7], f[8]), f[9], f[10], f[11]);
}

// A stored kind whose fields this build cannot write or read.
bool isUnsupported(std::int32_t kind)
{
    return isStoredKind(kind) && fieldCount(kind) == 0;
}

} // namespace

Tarn::ErrorStatus writeCurve(KoDbZsfFiler* filer, const KoGeCurve3d& curve)
{
    // The kind goes out before the curve is checked, so a refused curve has already written its
    // number.
    const std::int32_t kind = curve.type();
    (void)filer->writeInt32(kind);
    std::vector<double> fields;
    if (!isStoredKind(kind) || !fieldsOf(curve, fields)) {
        // A failure that the filer already holds is kept rather than overwritten. Otherwise a
        // listed kind without a field layout gives eNotImplementedYet, and an unlisted one
        // eInvalidInput.
        if (filer->filerStatus() == Tarn::eOk)
            filer->setFilerStatus(isUnsupported(kind) ? Tarn::eNotImplementedYet : Tarn::eInvalidInput);
        return filer->filerStatus();
    }
    for (const double value : fields)
        (void)filer->writeDouble(value);
    return filer->filerStatus();
}

Tarn::ErrorStatus readCurve(KoDbZsfFiler* filer, std::unique_ptr<KoGeCurve3d>& curve)
{
    // Clearing first means that the caller gets a null curve after any failure, not the one it
    // passed in.
    curve.reset();
    std::int32_t kind = 0;
    if (filer->readInt32(&kind) != Tarn::eOk)
        return filer->filerStatus();
    if (fieldCount(kind) == 0) {
        if (filer->filerStatus() == Tarn::eOk)
            filer->setFilerStatus(isUnsupported(kind) ? Tarn::eNotImplementedYet : Tarn::eInvalidInput);
        return filer->filerStatus();
    }
    // The kind alone fixes the size, so the loop reads exactly 6 or 12 reals before anything is
    // built.
    std::vector<double> fields(fieldCount(kind));
    for (double& value : fields)
        if (filer->readDouble(&value) != Tarn::eOk)
            return filer->filerStatus();
    curve = curveOf(kind, fields);
    return Tarn::eOk;
}

Tarn::ErrorStatus writeCurve(KoDbZtxFiler* filer, const KoGeCurve3d& curve)
{
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    const std::int32_t kind = curve.type();
    (void)filer->writeInt32(kGroupInt32, kind);
    std::vector<double> fields;
    if (!isStoredKind(kind) || !fieldsOf(curve, fields))
        return isUnsupported(kind) ? Tarn::eNotImplementedYet : Tarn::eInvalidInput;
    for (const double value : fields)
        (void)filer->writeDouble(kGroupReal, value);
    // The results of the single writes are dropped above; the filer's status at the end answers
    // for them all.
    return filer->filerStatus();
}

Tarn::ErrorStatus readCurve(KoDbZtxFiler* filer, std::unique_ptr<KoGeCurve3d>& curve)
{
    curve.reset();
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    std::int32_t kind = 0;
    if (const Tarn::ErrorStatus status = readZtxInt32(filer, kGroupInt32, kind); status != Tarn::eOk)
        return status;
    // Checked before any real is read, so the items after a refused kind stay unread.
    if (fieldCount(kind) == 0)
        return isUnsupported(kind) ? Tarn::eNotImplementedYet : Tarn::eInvalidInput;
    std::vector<double> fields(fieldCount(kind));
    for (double& value : fields) {
        resbuf item{};
        if (const Tarn::ErrorStatus status = expectZtxItem(filer, kGroupReal, item); status != Tarn::eOk)
            return status;
        value = item.resval.rreal;
    }
    curve = curveOf(kind, fields);
    return Tarn::eOk;
}

} // namespace kodb::assoc
