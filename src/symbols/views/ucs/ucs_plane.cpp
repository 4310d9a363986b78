/*
 * Keeps a plane as cached origin, axes and elevation, which may follow a UCS table record or be an
 * orthographic view of a base. The accessors for the origin and axes refresh the cache first: from
 * the record if there is one, else from the current base. That is why const methods can change the
 * cached values. A lock count above zero holds the values still, and setting the origin or an axis
 * drops the lock. The paths that use the current base depend on the host's working drawing, not on
 * a drawing stored in the plane.
 */
#include <kodb/symbols/views/ucs_plane.h>

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/views/ucs_table.h>

#include <cmath>

namespace {

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

KoDbObjectId baseOfSpace(const KoDbDatabase& database, bool paperSpace)
{
    return paperSpace ? database.pucsBase() : database.ucsBase();
}

KoGePoint3d worldBaseOrigin(const KoDbDatabase& database, bool paperSpace, std::int16_t view)
{
    return paperSpace ? database.worldPucsBaseOrigin(view) : database.worldUcsBaseOrigin(view);
}

KoGeVector3d vectorOf(const double values[3])
{
    return {values[0], values[1], values[2]};
}

} // namespace

// The lock count is not copied: a lock belongs to the object it was set on, and the copy does not
// take it over.
KoDbUcsPlane::KoDbUcsPlane(const KoDbUcsPlane& other)
    : mOrigin(other.mOrigin), mXAxis(other.mXAxis), mYAxis(other.mYAxis), mElevation(other.mElevation),
      mUcs(other.mUcs), mOrthoRef(other.mOrthoRef), mOrthoView(other.mOrthoView)
{}

KoDbUcsPlane& KoDbUcsPlane::operator=(const KoDbUcsPlane& other)
{
    if (this == &other)
        return *this;
    mOrigin = other.mOrigin;
    mXAxis = other.mXAxis;
    mYAxis = other.mYAxis;
    mElevation = other.mElevation;
    mUcs = other.mUcs;
    mOrthoRef = other.mOrthoRef;
    mOrthoView = other.mOrthoView;
    // The count itself is never copied. An unlocked source unlocks the target, while a locked
    // source leaves the target's own count: a target with 2 goes to 0 from a source with 0, but
    // stays at 2 from a source with 3.
    if (other.mLockCount == 0)
        mLockCount = 0;
    return *this;
}

// Reads the groups by position without looking at their codes: origin, X axis, Y axis, UCS id,
// orthographic reference, orthographic view, elevation. A chain that ends early, or a null one,
// leaves the remaining members at their initial values.
KoDbUcsPlane::KoDbUcsPlane(const resbuf* chain)
{
    const resbuf* item = chain;
    // Returns the current group and steps on; past the end it goes on returning null, so each read
    // below needs only its own test.
    auto next = [&item]() -> const resbuf* {
        const resbuf* at = item;
        if (item)
            item = item->rbnext;
        return at;
    };
    if (const resbuf* at = next())
        mOrigin.set(at->resval.rpoint[0], at->resval.rpoint[1], at->resval.rpoint[2]);
    if (const resbuf* at = next())
        mXAxis.set(at->resval.rpoint[0], at->resval.rpoint[1], at->resval.rpoint[2]);
    if (const resbuf* at = next())
        mYAxis.set(at->resval.rpoint[0], at->resval.rpoint[1], at->resval.rpoint[2]);
    if (const resbuf* at = next())
        (void)kodbGetObjectId(mUcs, at->resval.rlname);
    if (const resbuf* at = next())
        (void)kodbGetObjectId(mOrthoRef, at->resval.rlname);
    if (const resbuf* at = next())
        mOrthoView = at->resval.rint;
    if (const resbuf* at = next())
        mElevation = at->resval.rreal;
}

void KoDbUcsPlane::setIdentity()
{
    *this = KoDbUcsPlane();
    mLockCount = 0;
}

// The reference to a named record stays, so the next refresh replaces this origin with the
// record's. To move the record as well, use moveOrigin.
Tarn::ErrorStatus KoDbUcsPlane::setOrigin(const KoGePoint3d& origin)
{
    mOrigin = origin;
    mLockCount = 0;
    return Tarn::eOk;
}

// Stores the axis at unit length and leaves a zero-length one out. It does not compare it with the
// Y axis; setUcs checks the pair.
Tarn::ErrorStatus KoDbUcsPlane::setXAxis(const KoGeVector3d& axis)
{
    if (axis.isZeroLength())
        return Tarn::eBadUCS;
    mXAxis = axis.normal();
    mLockCount = 0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbUcsPlane::setYAxis(const KoGeVector3d& axis)
{
    if (axis.isZeroLength())
        return Tarn::eBadUCS;
    mYAxis = axis.normal();
    mLockCount = 0;
    return Tarn::eOk;
}

// Checks both axes before writing, so eBadUCS leaves the plane unchanged. On success the named and
// orthographic references are cleared, or the next refresh would overwrite the new values. The
// elevation stays.
Tarn::ErrorStatus KoDbUcsPlane::setUcs(const KoGePoint3d& origin, const KoGeVector3d& xAxis, const KoGeVector3d& yAxis)
{
    const KoGeVector3d x = xAxis.normal();
    const KoGeVector3d y = yAxis.normal();
    if (!x.isUnitLength() || !y.isUnitLength() || !x.isPerpendicularTo(y))
        return Tarn::eBadUCS;
    mOrigin = origin;
    mXAxis = x;
    mYAxis = y;
    mUcs.setNull();
    mOrthoRef.setNull();
    mOrthoView = 0;
    mLockCount = 0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbUcsPlane::setUcs(const kodb::LegacyUcsPlane& values)
{
    return setUcs(vectorOf(values.origin).asPoint(), vectorOf(values.xAxis), vectorOf(values.yAxis));
}

Tarn::ErrorStatus KoDbUcsPlane::setUcs(KoDbObjectId ucsId)
{
    // The lock must go first, because refreshFromUcs returns at once for a locked plane and the
    // new record would not be read. The id is kept even when the record does not open; the status
    // tells the caller.
    mLockCount = 0;
    mUcs = ucsId;
    return refreshFromUcs(nullptr, 0);
}

// Copies origin and axes from the referenced record. For a view other than 0 it adds the origin
// that the record keeps for that view: a record origin (10,0,0) and a view origin (0,0,5) give
// (10,0,5).
Tarn::ErrorStatus KoDbUcsPlane::refreshFromUcs(KoString* name, std::int16_t view) const
{
    if (mUcs.isNull()) {
        mUcs.setNull();
        return Tarn::eNullObjectId;
    }
    // A locked plane counts as up to date. The record is not opened, and the name is not written
    // either.
    if (mLockCount > 0)
        return Tarn::eOk;
    KoDbObjectPointer<KoDbUCSTableRecord> record(mUcs, KoDb::kForRead);
    // A failed open leaves the values and the reference alone; refresh decides whether to drop the
    // reference.
    if (record.status() != Tarn::eOk) {
        if (name)
            *name = u"";
        return record.status();
    }
    const KoDbUcsPlane& source = record->plane();
    // The elevation and the reference belong to this plane and not to the record, so they are
    // carried across the copy.
    const double elevation = mElevation;
    const KoDbObjectId id = mUcs;
    mOrigin = source.mOrigin;
    mXAxis = source.mXAxis;
    mYAxis = source.mYAxis;
    if (view != 0)
        mOrigin += record->ucsBaseOrigin(static_cast<KoDb::OrthographicView>(view)).asVector();
    mElevation = elevation;
    mUcs = id;
    // A plane that follows a record is not tied to an orthographic base as well.
    mOrthoRef.setNull();
    mOrthoView = view;
    if (name) {
        const char16_t* own = nullptr;
        (void)record->getName(own);
        *name = own;
    }
    return Tarn::eOk;
}

// Tries the named record first. When there is none or it does not open, the reference is dropped,
// and an unlocked orthographic plane is rebuilt from the working drawing's current base.
void KoDbUcsPlane::refresh(AxisRefresh how) const
{
    if (refreshFromUcs(nullptr, 0) == Tarn::eOk)
        return;
    mUcs.setNull();
    // A plane that holds its values keeps them; one orthographic to the current base follows the base.
    if (mLockCount > 0 || mOrthoView == 0)
        return;
    // The sign of the stored view tells the space: negative is paper space, positive is model
    // space.
    const bool paperSpace = mOrthoView < 0;
    KoDb::OrthographicView view = KoDb::kNonOrthoView;
    // Fails when the plane was made for a base other than the current one; it then keeps its
    // values.
    if (!isOrthographic(paperSpace, view))
        return;
    // Reads of the X and Y axes ask for this check: if the model-space base does not open, the
    // cached axes stay and the rebuild is not started.
    if (how == AxisRefresh::kCheckBase && !paperSpace && !mOrthoRef.isNull()) {
        KoDbObjectPointer<KoDbUCSTableRecord> base(mOrthoRef, KoDb::kForRead);
        if (base.status() != Tarn::eOk)
            return;
    }
    (void)const_cast<KoDbUcsPlane*>(this)->setOrthographic(paperSpace, view);
}

// Derives the axes from the base's X and Y and their cross product Z. For a front view of the
// world axes, X is (1,0,0) and Y is (0,0,1), so the view's own Z is (0,-1,0) and points at the
// viewer in front.
void KoDbUcsPlane::setOrthographic(KoDb::OrthographicView view, const KoDbUcsPlane& base)
{
    const KoGeVector3d x = base.mXAxis;
    const KoGeVector3d y = base.mYAxis;
    const KoGeVector3d z = x.crossProduct(y);
    mOrigin = base.mOrigin;
    switch (view) {
    case KoDb::kTopView:
        mXAxis = x;
        mYAxis = y;
        break;
    case KoDb::kBottomView:
        mXAxis = -x;
        mYAxis = y;
        break;
    case KoDb::kFrontView:
        mXAxis = x;
        mYAxis = z;
        break;
    case KoDb::kLeftView:
        mXAxis = -y;
        mYAxis = z;
        break;
    case KoDb::kRightView:
        mXAxis = y;
        mYAxis = z;
        break;
    case KoDb::kBackView:
    // A value that is none of the other five views gets the axes of the back view.
    default:
        mXAxis = -x;
        mYAxis = z;
        break;
    }
}

// Builds the base plane, turns it to the view and records how it was made, so that refresh can
// repeat the step. When the base record does not open, only the lock is dropped.
Tarn::ErrorStatus KoDbUcsPlane::setOrthographic(bool paperSpace, KoDb::OrthographicView view, KoDbObjectId baseId)
{
    KoDbUcsPlane base;
    if (!baseId.isNull()) {
        base.mUcs = baseId;
        // Passing the view makes the base take the origin that its record keeps for this view.
        const Tarn::ErrorStatus refreshed = base.refreshFromUcs(nullptr, view);
        if (refreshed != Tarn::eOk) {
            mLockCount = 0;
            return refreshed;
        }
    } else if (KoDbDatabase* database = workingDatabase()) {
        // A null base means the world axes, whose origins per view are kept in the drawing.
        // Without a working drawing the base keeps its initial origin.
        base.mOrigin = worldBaseOrigin(*database, paperSpace, view);
    }
    setOrthographic(view, base);
    // A remaining reference would make the next refresh load that record over the orthographic
    // axes.
    mUcs.setNull();
    mOrthoRef = baseId;
    // A view 3 is stored as -3 for paper space and as 3 for model space; isOrthographic undoes
    // this.
    mOrthoView = static_cast<std::int16_t>(paperSpace ? -view : view);
    mLockCount = 0;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbUcsPlane::setOrthographic(bool paperSpace, KoDb::OrthographicView view)
{
    KoDbDatabase* database = workingDatabase();
    if (!database)
        return Tarn::eNoDatabase;
    return setOrthographic(paperSpace, view, baseOfSpace(*database, paperSpace));
}

// The view must be set, the space must match its sign and the base must be the same id. On false
// the caller's view is not written.
bool KoDbUcsPlane::isOrthographic(bool paperSpace, KoDb::OrthographicView& view, KoDbObjectId baseId) const
{
    if (mOrthoView == 0 || (mOrthoView < 0) != paperSpace || mOrthoRef != baseId)
        return false;
    view = static_cast<KoDb::OrthographicView>(mOrthoView < 0 ? -mOrthoView : mOrthoView);
    return true;
}

bool KoDbUcsPlane::isOrthographic(bool paperSpace, KoDb::OrthographicView& view) const
{
    KoDbDatabase* database = workingDatabase();
    return database && isOrthographic(paperSpace, view, baseOfSpace(*database, paperSpace));
}

KoGePoint3d KoDbUcsPlane::origin() const
{
    refresh(AxisRefresh::kFallBackToBase);
    return mOrigin;
}

KoGeVector3d KoDbUcsPlane::xAxis() const
{
    refresh(AxisRefresh::kCheckBase);
    return mXAxis;
}

KoGeVector3d KoDbUcsPlane::yAxis() const
{
    refresh(AxisRefresh::kCheckBase);
    return mYAxis;
}

// The Z axis is not stored, so it cannot disagree with the other two after a refresh.
KoGeVector3d KoDbUcsPlane::zAxis() const
{
    refresh(AxisRefresh::kFallBackToBase);
    return mXAxis.crossProduct(mYAxis);
}

KoDbObjectId KoDbUcsPlane::getUcs(kodb::LegacyUcsPlane& values, KoString* name) const
{
    // Calls refreshFromUcs directly because refresh passes no name on. After a failure, refresh
    // drops the reference, so the id returned below is then null.
    if (refreshFromUcs(name, 0) != Tarn::eOk)
        refresh(AxisRefresh::kFallBackToBase);
    for (int i = 0; i < 3; ++i) {
        values.origin[i] = mOrigin[static_cast<unsigned>(i)];
        values.xAxis[i] = mXAxis[static_cast<unsigned>(i)];
        values.yAxis[i] = mYAxis[static_cast<unsigned>(i)];
    }
    return mUcs;
}

KoDbObjectId KoDbUcsPlane::getUcs(KoGePoint3d& origin, KoGeVector3d& xAxis, KoGeVector3d& yAxis) const
{
    refresh(AxisRefresh::kFallBackToBase);
    origin = mOrigin;
    xAxis = mXAxis;
    yAxis = mYAxis;
    return mUcs;
}

// Compares the cached values exactly and without a refresh. A plane that refers to a record is not
// world even when its axes match; the elevation plays no part.
bool KoDbUcsPlane::isWorld() const
{
    return mUcs.isNull() && mOrthoView == 0 && mOrigin.x == 0.0 && mOrigin.y == 0.0 && mOrigin.z == 0.0 &&
           mXAxis.x == 1.0 && mXAxis.y == 0.0 && mXAxis.z == 0.0 && mYAxis.x == 0.0 && mYAxis.y == 1.0 &&
           mYAxis.z == 0.0;
}

// Measures the elevation from the world origin along the plane's Z axis. With the world axes, an
// origin (0,0,5) and an elevation 2, the result is 7; setLocalElevation(7) stores 2 again.
double KoDbUcsPlane::localElevation() const
{
    return mElevation + mOrigin.asVector().dotProduct(mXAxis.crossProduct(mYAxis));
}

Tarn::ErrorStatus KoDbUcsPlane::setLocalElevation(double elevation)
{
    mElevation = elevation - mOrigin.asVector().dotProduct(mXAxis.crossProduct(mYAxis));
    return Tarn::eOk;
}

void KoDbUcsPlane::setOrthoView(std::int16_t view)
{
    mOrthoView = view;
    mLockCount = 0;
}

void KoDbUcsPlane::setOrthoRefId(KoDbObjectId id)
{
    mOrthoRef = id;
    mLockCount = 0;
}

// Locks nest, and each one needs its own setUnlocked. The refresh is done just for the first lock,
// since a locked plane no longer reads its record.
void KoDbUcsPlane::setLocked(bool refreshFirst)
{
    if (refreshFirst && mLockCount == 0 && !mUcs.isNull())
        (void)refreshFromUcs(nullptr, 0);
    ++mLockCount;
}

void KoDbUcsPlane::setUnlocked()
{
    // The setters put the count back to 0, so an unlock can come after its lock is already gone;
    // the test keeps the count from going negative.
    if (mLockCount > 0)
        --mLockCount;
}

// Moves the origin and also writes it to the place that the plane is refreshed from, or the next
// read would bring the old origin back. That place is the drawing's world origin for the view, the
// base record, or the named record. When none applies, only the plane changes.
Tarn::ErrorStatus KoDbUcsPlane::moveOrigin(const KoGePoint3d& origin, bool paperSpace)
{
    mOrigin = origin;
    KoDbDatabase* database = workingDatabase();
    KoDb::OrthographicView view = KoDb::kNonOrthoView;
    const KoDbObjectId base = database ? baseOfSpace(*database, paperSpace) : KoDbObjectId::kNull;
    if (database && isOrthographic(paperSpace, view, base)) {
        if (base.isNull()) {
            if (paperSpace)
                database->setWorldPucsBaseOrigin(origin, view);
            else
                database->setWorldUcsBaseOrigin(origin, view);
        } else {
            // The base record keeps the view's origin relative to its own: moving to (10,0,5) with
            // a record origin (10,0,0) stores (0,0,5), which refreshFromUcs adds back.
            KoDbObjectPointer<KoDbUCSTableRecord> record(base, KoDb::kForWrite);
            if (record.status() == Tarn::eOk)
                (void)record->setUcsBaseOrigin(origin - record->origin().asVector(), view);
        }
    } else if (!mUcs.isNull()) {
        KoDbObjectPointer<KoDbUCSTableRecord> record(mUcs, KoDb::kForWrite);
        if (record.status() == Tarn::eOk)
            (void)record->setOrigin(origin);
    }
    mLockCount = 0;
    return Tarn::eOk;
}

// Exact comparison of the cached values, with no refresh on either side. The lock counts are
// ignored, and the elevation counts only on request.
bool KoDbUcsPlane::isEqualTo(const KoDbUcsPlane& other, bool withElevation) const
{
    const auto same = [](const KoGeVector3d& a, const KoGeVector3d& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    };
    return same(mOrigin.asVector(), other.mOrigin.asVector()) && same(mXAxis, other.mXAxis) &&
           same(mYAxis, other.mYAxis) && mUcs == other.mUcs && mOrthoRef == other.mOrthoRef &&
           mOrthoView == other.mOrthoView && (!withElevation || mElevation == other.mElevation);
}

// Returns the number of findings, whether or not they are fixed; the report function may be null.
// Lengths are handled before the angle, so that the last step works with unit axes when fixing.
std::int32_t KoDbUcsPlane::checkAxes(bool fix, void (*report)(void*, const char16_t*, const char16_t*, const char16_t*),
                                     void* context)
{
    std::int32_t found = 0;
    const auto finding = [&](const char16_t* name, const char16_t* fault, const char16_t* repair) {
        ++found;
        if (report)
            report(context, name, fault, repair);
    };
    if (!mXAxis.isUnitLength()) {
        finding(u"UCS X-Axis", u"Not Unit Length", u"Resized");
        if (fix)
            mXAxis = mXAxis.isZeroLength() ? KoGeVector3d(1.0, 0.0, 0.0) : mXAxis.normal();
    }
    if (!mYAxis.isUnitLength()) {
        finding(u"UCS Y-Axis", u"Not Unit Length", u"Resized");
        if (fix)
            mYAxis = mYAxis.isZeroLength() ? KoGeVector3d(0.0, 1.0, 0.0) : mYAxis.normal();
    }
    if (!mXAxis.isPerpendicularTo(mYAxis)) {
        finding(u"UCS Axes", u"Not Perpendicular", u"Normalize");
        if (fix) {
            // Keeps X and takes the part of Y perpendicular to it: X (1,0,0) and Y (0.6,0.8,0)
            // give (0,0.8,0), normalised to (0,1,0). Parallel axes give a zero vector, and a
            // perpendicular of X is used instead.
            const KoGeVector3d y = mXAxis.crossProduct(mYAxis).crossProduct(mXAxis);
            mYAxis = y.isZeroLength() ? mXAxis.perpVector().normal() : y.normal();
        }
    }
    return found;
}

namespace kodb {

// Rebuilds a plane from the separate header values of one space. A null database gives a newly
// constructed plane.
KoDbUcsPlane currentUcsOf(const KoDbDatabase* database, bool paperSpace)
{
    KoDbUcsPlane plane;
    if (!database)
        return plane;
    const KoGePoint3d origin = paperSpace ? database->pucsorg() : database->ucsorg();
    const KoGeVector3d x = paperSpace ? database->pucsxdir() : database->ucsxdir();
    const KoGeVector3d y = paperSpace ? database->pucsydir() : database->ucsydir();
    if (plane.setUcs(origin, x, y) != Tarn::eOk) {
        // Axes that the header holds are kept as they are, so that the plane shows what the drawing says.
        (void)plane.setOrigin(origin);
        (void)plane.setXAxis(x);
        (void)plane.setYAxis(y);
    }
    const KoDbObjectId named = paperSpace ? database->pucsname() : database->ucsname();
    const std::int16_t view = paperSpace ? database->pucsOrthoView() : database->ucsOrthoView();
    // An orthographic view takes precedence over a named UCS; the name is consulted only when the
    // view is 0.
    if (view != 0) {
        plane.setOrthoRefId(paperSpace ? database->pucsOrthoRef() : database->ucsOrthoRef());
        plane.setOrthoView(static_cast<std::int16_t>(paperSpace ? -view : view));
    } else if (!named.isNull()) {
        // The values stay those of the header; the reference names the record they came from.
        KoDbUcsPlane mirrored = plane;
        // Tried on a copy because setUcs keeps the id even when the record does not open; a
        // failure must not leave that reference in the result.
        if (mirrored.setUcs(named) == Tarn::eOk)
            plane = mirrored;
    }
    plane.setElevation(paperSpace ? database->pelevation() : database->elevation());
    return plane;
}

} // namespace kodb
