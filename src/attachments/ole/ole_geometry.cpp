/*
 * Keeps an OLE frame's rectangle, its scale against an original size and its rotation in
 * agreement. The item holds the rectangle and the size getters read it from there; changes of
 * size, place or angle go through setPosition, which stores the rectangle and then derives the
 * directions from it. A turn leaves the rectangle upright and is kept as a separate angle. Without
 * an item, sizes read as zero and setPosition stores nothing.
 */
#include <kodb/attachments/ole/ole_frame.h>

#include <kodb/geometry/linear/tolerance.h>

#include "attachments/ole/ole_frame_imp.h"

#include <cmath>

namespace {

KoDbImpOle2Frame* impOf(const KoDbOle2Frame* frame)
{
    return KoDbImpOle2Frame::of(frame);
}

CRectangle3d transformed(const CRectangle3d& r, const KoGeMatrix3d& m)
{
    return {m * r.upLeft, m * r.upRight, m * r.lowLeft, m * r.lowRight};
}

CRectangle3d moved(const CRectangle3d& r, const KoGeVector3d& by)
{
    return {r.upLeft + by, r.upRight + by, r.lowLeft + by, r.lowRight + by};
}

bool near(double a, double b)
{
    return std::fabs(a - b) <= KoGeContext::gTol.equalPoint();
}

/// A turn in the plane of the drawing, whose rectangle is only carried along.
bool isInPlaneRotation(const KoGeMatrix3d& m)
{
    // The first pattern is a turn, c, -s over s, c; the second is a mirror, c, s over s, -c. The
    // tests against zero keep plain scales out: 2, 0 over 0, 2 fits the first pattern, but its
    // corners have to be transformed one by one.
    return (near(m(0, 0), m(1, 1)) && near(m(0, 1), -m(1, 0)) && m(0, 1) != 0.0 && m(1, 0) != 0.0) ||
           (near(m(0, 1), m(1, 0)) && near(m(0, 0), -m(1, 1)) && m(0, 0) != 0.0 && m(1, 1) != 0.0);
}

// The negated comparison refuses a NaN along with zero and negatives. The field must belong to the
// given frame, whose block is rewritten.
Tarn::ErrorStatus setOriginal(KoDbOle2Frame& frame, double& field, double value)
{
    if (!(value > 0.0))
        return Tarn::eInvalidInput;
    frame.assertWriteEnabled();
    field = value;
    kodb::rewriteOlePropertyBlock(frame);
    return Tarn::eOk;
}

} // namespace

// Without an item the rectangle is left as it was, which is why the callers here pass one set to
// zero.
void KoDbOle2Frame::position(CRectangle3d& rectangle) const
{
    if (const KoDbOleClientItem* item = impOf(this)->clientItem.get())
        item->getRectangle(rectangle);
}

void KoDbOle2Frame::position(RECT& rectangle) const
{
    if (const KoDbOleClientItem* item = impOf(this)->clientItem.get())
        item->getRectangle(rectangle);
}

namespace {

/// Stores the rectangle in the item by the given setter, then the directions and a missing original size.
template <typename Store>
Tarn::ErrorStatus storeRectangle(KoDbOle2Frame& frame, double width, double height, Store store)
{
    frame.assertWriteEnabled();
    KoDbImpOle2Frame* imp = impOf(&frame);
    const double tolerance = KoGeContext::gTol.equalPoint();
    // Checked before the item, so a flat or mirrored rectangle is refused even when the frame has
    // none.
    if (width <= tolerance || height <= tolerance)
        return Tarn::eInvalidInput;
    if (!imp->clientItem)
        return Tarn::eOk;
    store(*imp->clientItem);
    imp->recomputeDirections();
    // wcsWidth reads the item, so this has to follow the store. An original already set is kept,
    // and later resizes are measured against it.
    if (imp->originalWidth == 0.0)
        (void)setOriginal(frame, imp->originalWidth, frame.wcsWidth());
    if (imp->originalHeight == 0.0)
        (void)setOriginal(frame, imp->originalHeight, frame.wcsHeight());
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbOle2Frame::setPosition(const CRectangle3d& rectangle)
{
    // Width is taken along x on the upper edge and height along y on the left one, so the
    // rectangle must be upright, with its right corners to the right.
    return storeRectangle(*this, rectangle.upRight.x - rectangle.upLeft.x, rectangle.upLeft.y - rectangle.lowLeft.y,
                          [&](KoDbOleClientItem& item) {
                              item.setRectangle(rectangle);
                              item.rectangleChanged();
                          });
}

Tarn::ErrorStatus KoDbOle2Frame::setPosition(const RECT& rectangle)
{
    // Here y counts upwards, so top must be greater than bottom. The cast comes before the
    // subtraction, so that large coordinates cannot overflow.
    return storeRectangle(*this, static_cast<double>(rectangle.right) - rectangle.left,
                          static_cast<double>(rectangle.top) - rectangle.bottom, [&](KoDbOleClientItem& item) {
                              item.setRectangle(rectangle);
                              item.rectangleChanged(0);
                          });
}

Tarn::ErrorStatus KoDbOle2Frame::getLocation(KoGePoint3d& point) const
{
    CRectangle3d rectangle{};
    position(rectangle);
    point = rectangle.lowLeft;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbOle2Frame::setLocation(const KoGePoint3d& point)
{
    if (!impOf(this)->clientItem)
        return Tarn::eOk;
    CRectangle3d rectangle{};
    position(rectangle);
    // All four corners move by the same offset, which keeps the size.
    return setPosition(moved(rectangle, point - rectangle.lowLeft));
}

double KoDbOle2Frame::wcsWidth() const
{
    CRectangle3d r{};
    position(r);
    return r.lowRight.x - r.lowLeft.x;
}

double KoDbOle2Frame::wcsHeight() const
{
    CRectangle3d r{};
    position(r);
    return r.upLeft.y - r.lowLeft.y;
}

Tarn::ErrorStatus KoDbOle2Frame::setWcsWidth(double width)
{
    if (!(width > 0.0))
        return Tarn::eInvalidInput;
    KoDbImpOle2Frame* imp = impOf(this);
    CRectangle3d r{};
    position(r);
    // With the aspect locked, a 4 by 2 frame set to width 6 gets h = 2 * (6 / 4) = 3. The upper
    // edge stays in place and the lower one moves.
    if (imp->lockAspect != 0) {
        const double current = wcsWidth();
        const double h = wcsHeight() * (width / (current != 0.0 ? current : 1.0));
        r.lowLeft.y = r.upLeft.y - h;
        r.lowRight.y = r.upRight.y - h;
    }
    r.upRight.x = r.upLeft.x + width;
    r.lowRight.x = r.lowLeft.x + width;
    (void)setPosition(r);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbOle2Frame::setWcsHeight(double height)
{
    if (!(height > 0.0))
        return Tarn::eInvalidInput;
    KoDbImpOle2Frame* imp = impOf(this);
    // The ratio needs the old height, so it is taken before setPosition. Going from height 2 to 3
    // gives 1.5, which widens a locked frame from 4 to 6 and takes a text size of 0.2 to 0.3.
    const double current = wcsHeight();
    const double ratio = current != 0.0 ? height / current : 1.0;
    CRectangle3d r{};
    position(r);
    if (imp->lockAspect != 0) {
        const double w = wcsWidth() * ratio;
        r.upRight.x = r.upLeft.x + w;
        r.lowRight.x = r.lowLeft.x + w;
    }
    r.lowLeft.y = r.upLeft.y - height;
    r.lowRight.y = r.upRight.y - height;
    (void)setPosition(r);
    kodb::refreshOleProperty(*this, 43);
    imp->selectedTextSize *= ratio;
    kodb::rewriteOlePropertyBlock(*this);
    return Tarn::eOk;
}

double KoDbOle2Frame::scaleWidth() const
{
    const double original = impOf(this)->originalWidth;
    const double width = wcsWidth();
    // In percent: a width of 6 against an original of 4 gives 150. Zero also means that there is
    // no original or no item.
    return original == 0.0 || width == 0.0 ? 0.0 : width / original * 100.0;
}

double KoDbOle2Frame::scaleHeight() const
{
    const double original = impOf(this)->originalHeight;
    const double height = wcsHeight();
    return original == 0.0 || height == 0.0 ? 0.0 : height / original * 100.0;
}

Tarn::ErrorStatus KoDbOle2Frame::setScaleWidth(double scale)
{
    if (!(scale > 0.0))
        return Tarn::eInvalidInput;
    KoDbImpOle2Frame* imp = impOf(this);
    // Without an original, the present width counts as 100 percent. If there is no item either,
    // the original stays zero and setWcsWidth refuses the result.
    if (imp->originalWidth == 0.0)
        (void)setOriginal(*this, imp->originalWidth, wcsWidth());
    kodb::rewriteOlePropertyBlock(*this);
    return setWcsWidth(scale / 100.0 * imp->originalWidth);
}

Tarn::ErrorStatus KoDbOle2Frame::setScaleHeight(double scale)
{
    if (!(scale > 0.0))
        return Tarn::eInvalidInput;
    KoDbImpOle2Frame* imp = impOf(this);
    if (imp->originalHeight == 0.0)
        (void)setOriginal(*this, imp->originalHeight, wcsHeight());
    kodb::rewriteOlePropertyBlock(*this);
    return setWcsHeight(scale / 100.0 * imp->originalHeight);
}

double KoDbOle2Frame::rotation() const
{
    kodb::refreshOleProperty(*this, 40);
    return impOf(this)->rotation;
}

Tarn::ErrorStatus KoDbOle2Frame::setRotation(double rotation)
{
    assertWriteEnabled();
    KoDbImpOle2Frame* imp = impOf(this);
    if (rotation == imp->rotation || !imp->clientItem) {
        kodb::rewriteOlePropertyBlock(*this);
        return Tarn::eOk;
    }
    const KoGeVector3d normal = imp->widthDirection.crossProduct(imp->heightDirection).normal();
    CRectangle3d r{};
    position(r);
    // The matrix turns by the difference alone: from 0.2 to 0.5 it is 0.3 about the lower left
    // corner, and transformBy adds that to the stored rotation.
    const Tarn::ErrorStatus status = transformBy(KoGeMatrix3d::rotation(rotation - imp->rotation, normal, r.lowLeft));
    kodb::rewriteOlePropertyBlock(*this);
    return status;
}

Tarn::ErrorStatus KoDbOle2Frame::transformBy(const KoGeMatrix3d& transform)
{
    assertWriteEnabled();
    KoDbImpOle2Frame* imp = impOf(this);
    // Every matrix counts, those that keep the origin where it is among them; without an item there is nothing
    // to move.
    if (!imp->clientItem)
        return Tarn::eOk;
    const CRectangle3d r = imp->workingRectangle();
    CRectangle3d result;
    if (isInPlaneRotation(transform)) {
        // The rectangle stays upright and travels with its centre; the turn is kept as the rotation.
        const KoGePoint3d centre((r.lowLeft.x + r.lowRight.x) / 2.0, (r.upLeft.y + r.lowLeft.y) / 2.0, 0.0);
        // A 4 by 2 rectangle with its lower left at the origin, turned a quarter about the origin,
        // has its centre go from (2, 1) to (-1, 2); it moves by (-3, 1) and is still 4 wide.
        result = moved(r, transform * centre - centre);
        imp->rotation += std::atan2(transform(1, 0), transform(0, 0));
        imp->rotated = imp->rotation != 0.0 ? 1 : 0;
    } else {
        result = transformed(r, transform);
    }
    if (const Tarn::ErrorStatus status = setPosition(result); status != Tarn::eOk)
        return status;
    // The text grows with the frame's height: the length that the matrix gives the y axis, so that a turn or a
    // mirror leaves it as it was where the matrix's own y entry would make it zero or negative.
    kodb::refreshOleProperty(*this, 43);
    // A height scale of 1.5 gives the column (0, 1.5, 0) and the factor 1.5; a quarter turn gives
    // (-1, 0, 0) and the factor 1.
    imp->selectedTextSize *= KoGeVector3d(transform(0, 1), transform(1, 1), transform(2, 1)).length();
    kodb::rewriteOlePropertyBlock(*this);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbOleGetOriginalWidthHeight(const KoDbOle2Frame* frame, double& width, double& height)
{
    if (!frame || !frame->imp())
        return Tarn::eNullEntityPointer;
    kodb::refreshOleProperty(*frame, 41);
    kodb::refreshOleProperty(*frame, 42);
    width = impOf(frame)->originalWidth;
    height = impOf(frame)->originalHeight;
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbOleSetOriginalWidthHeight(KoDbOle2Frame* frame, double width, double height)
{
    if (!frame || !frame->imp())
        return Tarn::eNullEntityPointer;
    // Both values are checked before either is stored, so a refused call changes nothing.
    if (!(width > 0.0) || !(height > 0.0))
        return Tarn::eInvalidInput;
    frame->assertWriteEnabled();
    impOf(frame)->originalWidth = width;
    impOf(frame)->originalHeight = height;
    kodb::rewriteOlePropertyBlock(*frame);
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbOleGetRotationMatrix(const KoDbOle2Frame* frame, KoGeMatrix3d& matrix)
{
    if (!frame || !frame->imp())
        return Tarn::eNullEntityPointer;
    const KoDbImpOle2Frame* imp = impOf(frame);
    const double angle = std::atan2(imp->widthDirection.y, imp->widthDirection.x);
    const KoGeVector3d axis = imp->widthDirection.crossProduct(imp->heightDirection).normal();
    // For an angle within the tolerance, matrix is not written, so the caller should pass one that
    // already holds the identity.
    if (std::fabs(angle) > KoGeContext::gTol.equalPoint()) {
        matrix = KoGeMatrix3d::rotation(angle, axis, imp->location);
        if (axis.z < 0.0) {
            matrix(0, 1) = -matrix(0, 1);
            matrix(1, 1) = -matrix(1, 1);
        }
    }
    return Tarn::eOk;
}
