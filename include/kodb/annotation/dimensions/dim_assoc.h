#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbImpDimAssoc;
class KoGePoint3d;
class KoGeVector3d;
class KoDbPointRef;

/// The link of an associative dimension to the geometry it measures: up to four point references, one for each
/// defining point, kept in the dimension's extension dictionary under "TARN_DIMASSOC". The association reacts to
/// nothing by itself: when the host or a command asks, updateDimension evaluates the references and moves the
/// dimension's points. It removes itself once all the geometry it refers to is gone.
///
/// Which defining point each reference stands for depends on the kind: the extension-line origins (0, 1) and the
/// two points of the rotation's direction (2, 3) of a rotated dimension; the two origins of an aligned one; the
/// four line points of a two-line angular one; the two points and the centre of a three-point angular or an
/// arc-length one; the datum origin (0), the feature (1) and the direction of the horizontal (2, 3) of an ordinate
/// one; the chord point (0) and the centre (1) of a radial one; the two chord points of a diametric one.
class KODB_API KoDbDimAssoc : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbDimAssoc);

public:
    /// How the direction of references 2 and 3 gives the rotation of a rotated dimension: kPerpendicular turns it
    /// by a quarter.
    enum RotatedDimType : std::uint8_t {
        kUnknown = 0,
        kPerpendicular = 1,
        kParallel = 2,
    };
    static constexpr int kMaxPointRefs = 4;

    KoDbDimAssoc();
    ~KoDbDimAssoc() override;

    KoDbObjectId dimObjId() const;
    Tarn::ErrorStatus setDimObjId(const KoDbObjectId& dimension);
    /// The dimension lies in a layout and measures model space through a viewport.
    bool isTransSpatial() const;
    Tarn::ErrorStatus setTransSpatial(bool value);
    RotatedDimType rotatedDimType() const;
    /// eInvalidInput for a value outside the three.
    Tarn::ErrorStatus setRotatedDimType(RotatedDimType type);
    /// The bits of the references present, bit i for reference i.
    std::int32_t assocFlag() const;
    /// Replaces the whole word.
    void setAssocFlag(std::int32_t flags);
    /// false outside 0 to 3.
    bool assocFlag(int index) const;
    /// eInvalidInput outside 0 to 3.
    Tarn::ErrorStatus setAssocFlag(int index, bool value);

    /// Reference i, owned by the association; null outside 0 to 3 or when there is none.
    KoDbPointRef* pointRef(int index) const;
    /// Takes over the reference, removing a different one held at i first, and puts the association on the
    /// reactors of its geometry. eInvalidInput outside 0 to 3 or for a reference without geometry; eOutOfMemory
    /// when its paths or those of the reference it replaces cannot be listed, or its geometry cannot take the
    /// reactor. A refused reference stays the caller's (one the association holds already stays its own), and the
    /// association and the reactors are as they were.
    Tarn::ErrorStatus setPointRef(int index, KoDbPointRef* ref);
    /// Deletes reference i and takes the association off its geometry's reactors; eOk when there is none.
    /// eOutOfMemory, with the reference and its reactors kept, when its paths cannot be listed.
    Tarn::ErrorStatus removePointRef(int index);
    /// Adds the association to (or removes it from) the reactors of every object on the paths of reference i, up
    /// to the first block reference of each path. eNullObjectId while the association has no id; eOutOfMemory,
    /// with no object changed, when the paths cannot be listed.
    Tarn::ErrorStatus setPointRefReactor(int index, bool add);
    /// The reactors of every reference; the first shortage is answered after all were tried.
    Tarn::ErrorStatus addToPointRefReactor();
    Tarn::ErrorStatus addToDimensionReactor(bool add);

    /// Files the association in the dimension's extension dictionary (made when missing); active, it also goes on
    /// the reactors of the dimension and the geometry. The dimension id is set by the caller first.
    Tarn::ErrorStatus post(KoDbObjectId dimension, KoDbObjectId& assocId, bool isActive = true);
    /// Drops the references whose geometry is erased (every one when forced); with none left, takes the
    /// association out of the dimension's extension dictionary and erases it.
    Tarn::ErrorStatus removeAssociativity(bool force = true);
    /// Takes the entry out of the dimension's extension dictionary, releasing an emptied dictionary.
    Tarn::ErrorStatus removeDimExtDict();
    /// True when every reference's geometry is erased, and with no reference.
    bool isAllGeomErased() const;
    /// Appends the ids of every path of every reference; a failure of a reference's paths, or eOutOfMemory for a
    /// list that cannot take them, leaves the list as it came.
    Tarn::ErrorStatus getDimAssocGeomIds(KoArray<KoDbObjectId>& ids) const;

    /// Re-binds the references to objects that replaced their geometry (after a trim, break or join): each
    /// reference whose own geometry no longer gives the dimension's present point takes the first of the objects
    /// that does, and the others stay as they were. A two-line angular dimension is left as it is. eInvalidInput
    /// for an empty list, for a list of no object that can take over, and when the dimension does not open; the
    /// failure of gathering the geometry held already, before anything changes.
    Tarn::ErrorStatus updateAssociativity(const KoArray<KoDbObjectId>& ids);
    /// The same after a fillet or chamfer turned the geometry into lightweight polylines: the centre, quadrant
    /// and nearest references and the crossings are tried on each segment. eInvalidInput without a live
    /// lightweight polyline among the ids.
    Tarn::ErrorStatus updateFillet(const KoArray<KoDbObjectId>& ids);

    /// Evaluates the references and, with update, moves the dimension's points to them; without update, drops
    /// every reference that the dimension no longer matches. A reference that cannot be evaluated is dropped
    /// (with keepAssociation the call then ends with eOk and changes nothing). eInvalidInput for a served object
    /// of no supported kind.
    Tarn::ErrorStatus updateDimension(bool update = true, bool keepAssociation = false);

    /// The angular updates' geometry, as the association offers it: the same answers as
    /// kodbCalculate3PointAngDimArcLocation, kodbCalculate2LineAngDimArcLocation and kodbIsPointBetweenRays.
    static Tarn::ErrorStatus calculate3PointAngDimArcLocation(const KoGePoint3d* oldPoints,
                                                              const KoGePoint3d& oldArcPoint,
                                                              const KoGePoint3d& oldTextPosition,
                                                              const KoGePoint3d* newPoints, const KoGeVector3d& normal,
                                                              KoGePoint3d& newArcPoint, KoGePoint3d& newTextPosition);
    static Tarn::ErrorStatus calculate2LineAngDimArcLocation(const KoGePoint3d* oldPoints,
                                                             const KoGePoint3d& oldArcPoint,
                                                             const KoGePoint3d& oldTextPosition,
                                                             const KoGePoint3d* newPoints, const KoGeVector3d& normal,
                                                             KoGePoint3d& newArcPoint, KoGePoint3d& newTextPosition);
    static bool isPointBetweenRays(const KoGePoint3d& apex, const KoGePoint3d& p1, const KoGePoint3d& p2,
                                   const KoGePoint3d& point, const KoGeVector3d& normal);

    /// Swaps the ids as every object does, with the reactors off the dimension and the geometry meanwhile. They
    /// go back on afterwards unless the dimension already has another association; the status of opening the
    /// dimension when it does not open.
    Tarn::ErrorStatus swapReferences(const KoDbIdMapping& idMap) override;
    /// Maps the paths of every reference through the clone's mapping: the last failing answer, else eOk.
    Tarn::ErrorStatus updateSubentPath(const KoDbIdMapping& idMap);
    /// After an external reference was read anew, every reference finds the objects inside it again by their
    /// handles. eOk.
    Tarn::ErrorStatus updateXrefSubentPath();
    /// Tells every reference whether the geometry was mirrored, so that the ends of a mirrored arc swap.
    void updateDueToMirror(bool mirrored);

    // The host's watchers: the command watcher learns of changes to what the association follows, so that the
    // host can ask for the update at the end of its command; the oops watcher keeps references that an erase
    // takes away. Without the host's functions nothing is told.

    /// The association watches as its own id: the command watcher is told to start.
    Tarn::ErrorStatus startCmdWatcher();
    /// Starts the oops watcher and hands it the references whose geometry is erased (every reference with all);
    /// the first refusal of the host is the answer. eOutOfMemory, before the host hears anything, when a
    /// reference's paths cannot be listed to tell whether its geometry is erased.
    Tarn::ErrorStatus startOopsWatcher(bool all = true);
    Tarn::ErrorStatus removeOopsWatcher();
    bool hasOopsWatcher() const;
    /// Takes back from the oops watcher copies of the recorded references whose geometry is all there again, files
    /// the association again when it has lost its entry or was erased, and removes the watcher. eNotApplicable
    /// when the host refuses to hand the references back. eOutOfMemory, with the watcher kept, when a reference
    /// cannot be copied or its paths listed.
    Tarn::ErrorStatus restoreAssocFromOopsWatcher();
    /// A change of the dimension or of geometry it follows is told to the command watcher; ignored during an
    /// update or an undo.
    void modifiedGraphics(const KoDbObject* object) override;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The four values are taken only from their expected groups, in their order.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpDimAssoc* assocImp() const;
};

/// Sets nothing on the association but files it as post does, then closes it. eInvalidInput for none.
KODB_API Tarn::ErrorStatus kodbPostDimAssoc(KoDbObjectId dimension, KoDbDimAssoc* assoc, KoDbObjectId& assocId,
                                            bool isActive = true);
/// Updates a dimension from its association: the status of the first open or look-up that fails.
KODB_API Tarn::ErrorStatus kodbUpdateDimension(KoDbObjectId dimension);
/// Removes, forced, every association among the object's reactors: a dimension's own and those of the dimensions that
/// measure the object. The status of the last one; eOk when there is none.
KODB_API Tarn::ErrorStatus kodbRemoveDimAssociativity(KoDbObject* object);
/// The association of a dimension: the entry "TARN_DIMASSOC" of its extension dictionary; the status of the open
/// or the look-up that fails.
KODB_API Tarn::ErrorStatus kodbGetDimAssocId(KoDbObjectId dimension, KoDbObjectId& assocId);
/// Appends the associations among the persistent reactors of an entity: those of the dimensions that measure it.
/// eOk whenever the entity opens.
KODB_API Tarn::ErrorStatus kodbGetDimAssocIds(KoDbObjectId entity, KoArray<KoDbObjectId>& assocIds);
/// Whether the entity, opened even when it is erased, is a lightweight polyline.
KODB_API bool isLightweightPolyline(KoDbObjectId entity);
/// True, with the number of its vertices, when the entity is a lightweight polyline.
KODB_API bool lightweightPolylineVertexCount(KoDbObjectId entity, std::uint32_t& count);
/// The linear scale factor of a viewport: minus its view height over its height, the sign marking a factor that
/// applies in paper space only. eInvalidInput, with the factor 1.0, for an id that does not open as a viewport.
KODB_API Tarn::ErrorStatus calcDimLFac(KoDbObjectId& viewportId, double& dimLFac);
