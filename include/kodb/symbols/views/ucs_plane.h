#pragma once

#include <kodb/database/filers/filer_types.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbAuditInfo;
class KoDbObject;
class KoDbDatabase;
class KoDbViewTableRecord;
class KoDbZsfFiler;
class KoDbZtxFiler;
class KoString;
struct erstruc;
struct resbuf;

namespace kodb {
struct LegacyUcsPlane;
}

namespace KoDb {

/// The orthographic views of a coordinate system, by the numbers that files and the header keep.
enum OrthographicView : std::int16_t {
    kNonOrthoView = 0,
    kTopView = 1,
    kBottomView = 2,
    kFrontView = 3,
    kBackView = 4,
    kLeftView = 5,
    kRightView = 6,
};

} // namespace KoDb

/// One user coordinate system as the drawing keeps it wherever it needs one: in UCS, viewport and view records,
/// in the header and in layouts. A plane is a free system (origin and two unit axes), or mirrors the named UCS
/// record that `ucsId` names, or is orthographic to a base UCS (`orthoRefId`, null for the world) in one of the
/// six views. orthoView is negative when the base is that of paper space.
///
/// A plane that mirrors a record refreshes itself from it before it answers; while it is locked it keeps the
/// values it has. When the record cannot be opened the reference is dropped and the plane keeps its values, or
/// takes the orthographic axes of the current base.
class KODB_API KoDbUcsPlane
{
public:
    KoDbUcsPlane() = default;
    /// A copy always starts unlocked.
    KoDbUcsPlane(const KoDbUcsPlane& other);
    /// Copies every field; the lock count is cleared when the source has none and kept otherwise.
    KoDbUcsPlane& operator=(const KoDbUcsPlane& other);
    /// Takes origin, X axis, Y axis, ucs, orthoRef, orthoView and elevation from a chain in that order; a chain
    /// that ends early leaves the rest at the world system.
    explicit KoDbUcsPlane(const resbuf* chain);

    /// The world system.
    void setIdentity();
    Tarn::ErrorStatus setOrigin(const KoGePoint3d& origin);
    /// Store the normalised axis. eBadUCS, changing nothing, for an axis of zero length.
    Tarn::ErrorStatus setXAxis(const KoGeVector3d& axis);
    Tarn::ErrorStatus setYAxis(const KoGeVector3d& axis);
    /// A free system: clears the reference, the orthographic view and the lock. eBadUCS, changing nothing, when an
    /// axis has no length or the axes are not perpendicular within the global tolerance.
    Tarn::ErrorStatus setUcs(const KoGePoint3d& origin, const KoGeVector3d& xAxis, const KoGeVector3d& yAxis);
    Tarn::ErrorStatus setUcs(const kodb::LegacyUcsPlane& values);
    /// Mirrors the named UCS record; its open error is answered.
    Tarn::ErrorStatus setUcs(KoDbObjectId ucsId);

    /// Sets the axes orthographic to a base plane in a view; the origin becomes the base's. A view outside 1 to 6
    /// builds the back view.
    void setOrthographic(KoDb::OrthographicView view, const KoDbUcsPlane& base);
    /// Orthographic to the named UCS `baseId` (its base origin for the view added to its origin), or to the world
    /// with the header's base origin of the view when baseId is null.
    Tarn::ErrorStatus setOrthographic(bool paperSpace, KoDb::OrthographicView view, KoDbObjectId baseId);
    /// The same with the working database's base of the space; eNoDatabase without a working database.
    Tarn::ErrorStatus setOrthographic(bool paperSpace, KoDb::OrthographicView view);
    /// Whether the plane is orthographic for the space with respect to baseId; view receives the view.
    bool isOrthographic(bool paperSpace, KoDb::OrthographicView& view, KoDbObjectId baseId) const;
    bool isOrthographic(bool paperSpace, KoDb::OrthographicView& view) const;

    KoGePoint3d origin() const;
    KoGeVector3d xAxis() const;
    KoGeVector3d yAxis() const;
    KoGeVector3d zAxis() const;
    /// Refreshes, copies origin and axes out and answers the named UCS; a name buffer receives its name.
    KoDbObjectId getUcs(kodb::LegacyUcsPlane& values, KoString* name = nullptr) const;
    KoDbObjectId getUcs(KoGePoint3d& origin, KoGeVector3d& xAxis, KoGeVector3d& yAxis) const;
    KoDbObjectId getUcsId() const { return mUcs; }

    bool isWorld() const;
    double elevation() const { return mElevation; }
    void setElevation(double elevation) { mElevation = elevation; }
    /// The elevation measured along the Z axis from the world origin.
    double localElevation() const;
    Tarn::ErrorStatus setLocalElevation(double elevation);

    std::int16_t orthoView() const { return mOrthoView; }
    void setOrthoView(std::int16_t view);
    KoDbObjectId orthoRefId() const { return mOrthoRef; }
    void setOrthoRefId(KoDbObjectId id);

    /// While locked the plane keeps its values; locking a plane that mirrors a record refreshes it once first.
    void setLocked(bool refreshFirst);
    void setUnlocked();
    bool isLocked() const { return mLockCount > 0; }

    /// The view's UCS; saveWithView stores the plane as the view's UCS and marks it associated.
    void setFromView(const KoDbViewTableRecord& view);
    void saveWithView(KoDbViewTableRecord& view) const;
    static void disassociateUcsFromView(KoDbViewTableRecord& view);

    /// Moves the origin and, for an orthographic plane, the base origin of its view (in the header for the
    /// world base, else in the base record); for a plane that mirrors a record, the record's origin. eOk.
    Tarn::ErrorStatus moveOrigin(const KoGePoint3d& origin, bool paperSpace);

    bool isEqualTo(const KoDbUcsPlane& other, bool withElevation) const;
    bool operator==(const KoDbUcsPlane& other) const { return isEqualTo(other, true); }
    bool operator!=(const KoDbUcsPlane& other) const { return !isEqualTo(other, true); }

    /// Repairs axes that are not of unit length or not perpendicular. Reports each finding to `report` (name,
    /// fault, repair) when given; with `fix` the plane is repaired. Answers the number of findings.
    std::int32_t checkAxes(bool fix,
                           void (*report)(void* context, const char16_t* name, const char16_t* fault,
                                          const char16_t* repair) = nullptr,
                           void* context = nullptr);
    /// The axes' check through the audit context, each finding printed for the owner and counted. eOk,
    /// eFixedAllErrors or eLeftErrorsUnfixed.
    Tarn::ErrorStatus audit(KoDbAuditInfo* info, KoDbObject* owner);

    // The binary forms: of viewport and view records, of UCS records (the references from version 22), and of
    // the header (references from version 22; an unknown handle becomes a null reference).
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInUCSRec(KoDbZsfFiler* filer);
    Tarn::ErrorStatus zsfOutUCSRec(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInHeader(KoDbZsfFiler* filer);
    Tarn::ErrorStatus zsfOutHeader(KoDbZsfFiler* filer) const;

    // The exchange forms. Each reader takes one group: eInvalidZtxCode for a group it does not know.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer, const resbuf& group);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInUCSRec(KoDbZtxFiler* filer, const resbuf& group);
    Tarn::ErrorStatus ztxOutUCSRec(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInLayout(KoDbZtxFiler* filer, const resbuf& group);
    Tarn::ErrorStatus ztxOutLayout(KoDbZtxFiler* filer) const;

    /// The chain kept for formats that lack the plane's newer fields: origin, X and Y axes (10), elevation
    /// (146), ucs (340) and orthoRef (341) when set, orthoView (79). The caller frees it.
    resbuf* decomposeForSave() const;
    /// Reads such a chain from its first group on; `rest` receives the group after it. eInvalidResBuf for a
    /// chain of another shape.
    Tarn::ErrorStatus zsfInRoundTrip(const resbuf* chain, const resbuf** rest = nullptr);
    /// The same chain for UCS records.
    resbuf* decomposeForSaveUCSRec() const { return decomposeForSave(); }
    Tarn::ErrorStatus zsfInRoundTripUCSRec(const resbuf* chain, const resbuf** rest = nullptr)
    {
        return zsfInRoundTrip(chain, rest);
    }

    /// Takes the plane from a legacy entity record: the plane the record carries, or else origin, X axis and Y
    /// axis from its first three 3D points (the world axes, the origin kept, when either axis has no length),
    /// its elevation and, as the named UCS, its object id; the plane is unlocked, its orthographic base and
    /// view stay.
    void fromE(const erstruc* record);
    /// Gives the record a copy of this plane in place of any it carried.
    void toE(erstruc* record) const;

    /// One field of the plane for the legacy record interface: a group code and the address of its value.
    struct FieldDescriptor
    {
        std::int16_t group;
        void* address;
    };
    /// The plane's fields, ended by a (0, null) pair; the caller frees the array with delete[]. Points and
    /// vectors give their x and y under one code and their z under the code plus 20.
    FieldDescriptor* getStructStDesc();
    /// The fields of UCS records (origin and axes under 10/30, 11/31, 12/32); with oldLayout the references,
    /// view and elevation are left out.
    FieldDescriptor* getStructStDescUCSRec(bool oldLayout);

private:
    enum class AxisRefresh { kFallBackToBase, kCheckBase };
    Tarn::ErrorStatus refreshFromUcs(KoString* name, std::int16_t view) const;
    void refresh(AxisRefresh how) const;
    static bool referencesInOldGroups(KoDbZtxFiler* filer);

    // Mutable: a plane that mirrors a record refreshes itself when it is asked.
    mutable KoGePoint3d mOrigin;
    mutable KoGeVector3d mXAxis{1.0, 0.0, 0.0};
    mutable KoGeVector3d mYAxis{0.0, 1.0, 0.0};
    mutable double mElevation = 0.0;
    mutable KoDbObjectId mUcs;
    mutable KoDbObjectId mOrthoRef;
    mutable std::int16_t mOrthoView = 0;
    mutable std::int16_t mLockCount = 0;
};

namespace kodb {

/// The current UCS of a space of a database, from its header variables.
KODB_API KoDbUcsPlane currentUcsOf(const KoDbDatabase* database, bool paperSpace);

} // namespace kodb
