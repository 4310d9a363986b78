// Moving, turning, scaling and mirroring a single-line text at every scale, and the copy that imitates a text
// under a transform that distorts it.

#include <kodb/database/core/database.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/context_data_manager.h>
#include <kodb/runtime/host/host_services.h>

#include "fonts/font_resolution.h"
#include "fonts/text_boxes.h"
#include "text/entities/text_fields.h"
#include "text/entities/text_imp.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
constexpr double kPi = std::numbers::pi;

// What the whole transformation shares with the step of each scale.
struct TransformState
{
    const KoGeMatrix3d* matrix = nullptr;
    bool mirrored = false;
    bool mirrorText = false;
    bool translationOnly = false;
    KoGeVector3d oldNormal;
    KoGeVector3d newNormal;
    /// From the old plane to the world, and from the world to the new plane.
    KoGeMatrix3d oldToWorld;
    KoGeMatrix3d newToPlane;
    double elevation = 0.0;
};

bool isTranslation(const KoGeMatrix3d& m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (m(row, column) != (row == column ? 1.0 : 0.0))
                return false;
    return m(3, 0) == 0.0 && m(3, 1) == 0.0 && m(3, 2) == 0.0 && m(3, 3) == 1.0;
}

KoGeVector3d usable(const KoGeVector3d& normal)
{
    return normal.isZeroLength() ? KoGeVector3d::kZAxis : normal.normal();
}

// The point at a distance from another, in the direction of an angle.
KoGePoint2d pconvt2(const KoGePoint2d& from, double angle, double distance)
{
    return KoGePoint2d(from.x + distance * std::cos(angle), from.y + distance * std::sin(angle));
}

} // namespace

Tarn::ErrorStatus KoDbText::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    if (!transform.isUniScaledOrtho())
        return Tarn::eCannotScaleNonUniformly;
    return textImp()->transformData(transform, nullptr, true);
}

namespace {

// One scale's placement under the transform; a missing data is nothing to do.
Tarn::ErrorStatus transformPlacement(KoDbImpText& t, TransformState& state, KoDbTextObjectContextData* data)
{
    if (!data)
        return Tarn::eOk;
    const KoDb::TextHorzMode h = data->horizontalMode();
    const bool leftBaseline = t.isLeftBaseline(data);
    const bool simple = !state.mirrored || state.mirrorText;
    const bool twoPoint =
        h == KoDb::kTextAlign || h == KoDb::kTextFit || (h == KoDb::kTextRight && t.verticalMode == KoDb::kTextBase);
    double r = data->rotation();
    const bool upsideDownBefore = isBackwardTextAngle(r);
    const KoGePoint2d a2 = data->alignmentPointInEcs();
    const KoGePoint3d alignmentWorld = state.oldToWorld * KoGePoint3d(a2.x, a2.y, t.elevation);
    KoGePoint2d p2 = data->positionInEcs();
    double distance = 0.0;
    double angle = 0.0;
    const double r0 = r;
    if (!simple && !leftBaseline && h != KoDb::kTextMid) {
        distance = p2.distanceTo(a2);
        angle = std::atan2(a2.y - p2.y, a2.x - p2.x);
    }
    const KoGePoint3d p =
        state.newToPlane * ((*state.matrix) * (state.oldToWorld * KoGePoint3d(p2.x, p2.y, t.elevation)));
    p2 = KoGePoint2d(p.x, p.y);
    state.elevation = p.z;
    if (!state.translationOnly) {
        const KoGeVector3d turned =
            state.newToPlane * ((*state.matrix) * (state.oldToWorld * KoGeVector3d(std::cos(r), std::sin(r), 0.0)));
        r = fixangle(std::atan2(turned.y, turned.x));
    }
    const auto newAlignment = [&] {
        const KoGePoint3d moved = state.newToPlane * ((*state.matrix) * alignmentWorld);
        state.elevation = moved.z;
        return KoGePoint2d(moved.x, moved.y);
    };
    if (simple) {
        if (!leftBaseline)
            (void)data->setAlignmentPointInEcs(newAlignment());
        if (state.mirrored && state.mirrorText)
            r = fixangle(r + kPi);
        (void)data->setPositionInEcs(p2);
        (void)data->setRotation(r);
        return Tarn::eOk;
    }
    // A mirror that keeps the text readable: the text turns and moves so that it covers its mirrored place.
    KoGePoint2d alignment = a2;
    if (h == KoDb::kTextMid || twoPoint) {
        alignment = newAlignment();
        (void)data->setAlignmentPointInEcs(alignment);
    }
    KoGePoint2d low;
    KoGePoint2d high;
    const std::int32_t index = t.styleIndex() < 0 ? 0 : t.styleIndex();
    KoDbDatabase* drawing = t.databaseOrWorking();
    const bool loaded = drawing && kodb::getts(index, drawing) >= 0;
    if (loaded) {
        // Measured in the fonts of the text's own drawing, not reloaded from the working one.
        const kodb::MeasuringTextScope measuring;
        (void)kodb::txtbox(kodb::displayedText(t).c_str(), t.heightAt(data), 0, -1, false, t.generationFlags, index,
                           t.widthFactor, 0.0, low, high, 0, nullptr);
    }
    if (upsideDownBefore == isBackwardTextAngle(r)) {
        p2 = pconvt2(p2, fixangle(r - kPi / 2.0), low.y + high.y);
    } else {
        if (!loaded)
            return Tarn::eMissingSymbolTableRec;
        const bool vertical = (kodb::ts_rec().flags & kodb::ts_rec_struc::kVertical) != 0;
        if (!vertical && h != KoDb::kTextMid) {
            if (twoPoint) {
                p2 = alignment;
            } else {
                if ((t.widthFactor < 0.0) != ((t.generationFlags & KoDbImpText::kMirroredInX) != 0))
                    std::swap(low.x, high.x);
                p2 = pconvt2(p2, r, low.x + high.x);
            }
        }
        r = fixangle(r + kPi);
    }
    (void)data->setPositionInEcs(p2);
    if (!leftBaseline && h != KoDb::kTextMid)
        (void)data->setAlignmentPointInEcs(pconvt2(p2, fixangle(r + angle - r0), distance));
    (void)data->setRotation(r);
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbImpText::transformData(const KoGeMatrix3d& m, KoDbTextObjectContextData* only, bool ownValues)
{
    TransformState state;
    state.matrix = &m;
    state.mirrored = m.det() < 0.0;
    if (const KoDbDatabase* drawing = databaseOrWorking())
        state.mirrorText = drawing->mirrtext();
    state.translationOnly = isTranslation(m);
    state.oldNormal = usable(storedNormal());
    state.newNormal = usable(m * state.oldNormal);
    state.elevation = elevation;
    state.oldToWorld = KoGeMatrix3d::planeToWorld(state.oldNormal);
    state.newToPlane = KoGeMatrix3d::worldToPlane(state.newNormal);

    if (!state.translationOnly && ownValues) {
        const double factor = (m * KoGeVector3d::kXAxis).length();
        setStoredNormal(state.newNormal);
        if (std::fabs(thickness()) > 1e-10)
            storeThickness(thickness() * factor);
        const double shown = heightAt(nullptr);
        if (std::fabs(shown) > 1e-10)
            setHeightAt(nullptr, shown * factor);
    }
    if (ownValues && state.mirrored && state.mirrorText)
        generationFlags ^= kMirroredInX;

    Tarn::ErrorStatus status = Tarn::eOk;
    if (only) {
        status = transformPlacement(*this, state, only);
    } else {
        const KoDbObjectContextPE* pe = KoDbObjectContextPE::getObjectContextPE(text());
        KoDbContextDataSubManager* scales =
            pe ? pe->getContextDataSubManager(text(), kAnnotationScales, true, true) : nullptr;
        const int count = scales ? scales->numContexts(false) : 0;
        if (count == 0)
            status = transformPlacement(*this, state, defaultData());
        for (int i = 0; i < count; ++i)
            status =
                transformPlacement(*this, state, KoDbTextObjectContextData::cast(scales->getContextData(i, false)));
    }
    // The positions of the extended data, the material mapper's among them, move with the text.
    if (ownValues) {
        elevation = state.elevation;
        (void)text()->xDataTransformBy(m);
    }
    return status;
}

namespace {

// The normal under a transform that may distort the plane: with a proportional scale, or when the plane keeps
// its shape, the normal is simply carried; otherwise it is rebuilt from the plane's transformed axes.
KoGeVector3d transformedNormal(const KoGeMatrix3d& m, const KoGeVector3d& normal, bool& distorted)
{
    distorted = false;
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    m.getCoordSystem(origin, x, y, z);
    const double sx = x.length();
    const double sy = y.length();
    const double sz = z.length();
    const auto simply = [&] { return usable(m * normal); };
    if (std::fabs(sx - sy) < 1e-10 && std::fabs(sy - sz) < 1e-10 && x.isPerpendicularTo(y) && y.isPerpendicularTo(z) &&
        x.isPerpendicularTo(z))
        return simply();
    const KoGeVector3d axes[3] = {usable(x), usable(y), usable(z)};
    const double scales[3] = {sx, sy, sz};
    int across = 0;
    for (int i = 0; i < 3; ++i) {
        if (!normal.isPerpendicularTo(axes[i]))
            continue;
        ++across;
        const double a = scales[(i + 1) % 3];
        const double b = scales[(i + 2) % 3];
        if (std::fabs(a - b) < 1e-10)
            return simply();
    }
    if (across >= 2)
        return simply();
    // The plane is distorted: its new normal stands across its transformed axes.
    const KoGeVector3d p = normal.perpVector();
    const KoGeVector3d q = usable(normal.crossProduct(p));
    distorted = true;
    return usable((m * p).crossProduct(m * q));
}

} // namespace

Tarn::ErrorStatus KoDbText::getTransformedCopy(const KoGeMatrix3d& transform, KoDbEntity*& copy) const
{
    copy = nullptr;
    const KoDbImpText* t = textImp();
    const KoGeVector3d n = usable(t->storedNormal());
    const double thick = t->thickness();
    bool distorted = false;
    const KoGeVector3d newNormal = transformedNormal(transform, n, distorted);
    if (distorted && std::fabs(thick) > 1e-10)
        return Tarn::eInvalidInput;
    double newThickness = 0.0;
    if (std::fabs(thick) > 1e-10) {
        newThickness = (transform * (n * std::fabs(thick))).length();
        if (thick <= 0.0)
            newThickness = -newThickness;
    }
    const KoGePoint3d p = position();
    const KoGePoint3d a = alignmentPoint();
    const double h = height();
    const double w = t->widthFactor;
    const double r = t->rotation();
    const double o = t->oblique;

    KoGeVector3d x0 = n.perpVector();
    KoGeVector3d y0 = usable(n.crossProduct(x0));
    if (std::fabs(r) > 1e-10 || std::fabs(o) > 1e-10) {
        x0.rotateBy(r, n);
        y0.rotateBy(std::fabs(o) > 1e-10 ? fixangle(r - o) : r, n);
        x0 = usable(x0);
        y0 = usable(y0);
    }
    if (w != 0.0)
        x0 *= w;
    y0 *= h;
    const KoGePoint3d p1 = transform * p;
    const KoGePoint3d a1 = transform * a;
    const KoGeVector3d x1 = transform * (p + x0) - p1;
    const KoGeVector3d y1 = transform * (p + y0) - p1;

    const KoGeMatrix3d toPlane = KoGeMatrix3d::worldToPlane(newNormal);
    const KoGeVector3d xp = toPlane * x1;
    const KoGeVector3d yp = toPlane * y1;
    const double aX = std::atan2(xp.y, xp.x);
    const double aY = std::atan2(yp.y, yp.x);
    double newOblique = fixangle(aX + kPi / 2.0 - aY);
    const double newHeight = std::fabs(std::cos(newOblique)) * y1.length();
    const double newWidth = newHeight != 0.0 ? x1.length() * h / newHeight : w;
    bool mirrorY = isMirroredInY();
    KoGePoint3d origin;
    KoGeVector3d ax;
    KoGeVector3d ay;
    KoGeVector3d az;
    transform.getCoordSystem(origin, ax, ay, az);
    if (az.dotProduct(ax.crossProduct(ay)) < 0.0) {
        newOblique = -newOblique;
        mirrorY = !mirrorY;
    }

    auto* made = KoDbText::cast(clone());
    if (!made)
        return Tarn::eOutOfMemory;
    (void)made->setNormal(newNormal);
    (void)made->setAlignmentPoint(a1);
    (void)made->setPosition(p1);
    (void)made->setThickness(newThickness);
    (void)made->setHeight(newHeight);
    (void)made->setWidthFactor(newWidth);
    (void)made->setRotation(fixangle(aX));
    (void)made->setOblique(newOblique);
    (void)made->mirrorInX(isMirroredInX());
    (void)made->mirrorInY(mirrorY);
    copy = made;
    return Tarn::eOk;
}
