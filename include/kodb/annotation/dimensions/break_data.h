#pragma once

#include <kodb/database/entities/subent_path.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbEntity;
class KoDbImpBreakPointRef;
class KoDbImpBreakData;
class KoGeTol;
class KoGeVector3d;

/// One break of a dimension's line: where an object crosses it, or between two points. Owned by the break data,
/// which files it inside its own record.
class KODB_API KoDbBreakPointRef : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbBreakPointRef);

public:
    enum BreakPointType : std::int32_t {
        kObjectBreak = 0,
        kTwoPointBreak = 2,
    };

    KoDbBreakPointRef();
    ~KoDbBreakPointRef() override;

    BreakPointType pointType() const;
    Tarn::ErrorStatus setPointType(BreakPointType type);
    /// Which line of the dimension is broken; -1 is the lowest value, below it eInvalidInput.
    std::int32_t lineIndex() const;
    Tarn::ErrorStatus setLineIndex(std::int32_t index);
    KoGePoint3d breakPoint() const;
    Tarn::ErrorStatus setBreakPoint(const KoGePoint3d& point);
    KoGePoint3d breakPoint2() const;
    Tarn::ErrorStatus setBreakPoint2(const KoGePoint3d& point);
    Tarn::ErrorStatus getBreakPointId(KoDbFullSubentPath& path) const;
    Tarn::ErrorStatus setBreakPointId(const KoDbFullSubentPath& path);
    /// A copy of the crossing geometry in the coordinates of the path's outermost object; the caller deletes it.
    /// Null when it cannot be opened.
    KoDbEntity* subentPtr() const;
    /// Appends where the reference's object crosses a line or arc given in world coordinates: points where a curve
    /// crosses it, and pairs of points where it enters and leaves the box of a text. eInvalidInput for no line,
    /// eNullEntityPointer when the object cannot be obtained.
    Tarn::ErrorStatus intersectWith(const KoDbEntity* line, KoArray<KoGePoint3d>& curveCrossings,
                                    KoArray<KoGePoint3d>& boxCrossings) const;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpBreakPointRef* breakImp() const;
};

/// The breaks of one dimension, kept in its extension dictionary under "TARN_BREAKDATA". It removes itself once no
/// break against an object is left.
class KODB_API KoDbBreakData : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbBreakData);

public:
    KoDbBreakData();
    ~KoDbBreakData() override;

    KoDbObjectId dimObjId() const;
    /// eNullObjectId for a null id, eInvalidObjectId for one that is not valid.
    Tarn::ErrorStatus setDimObjId(const KoDbObjectId& dimension);
    /// Takes over the reference and puts the break data on its object's reactors. eNullObjectPointer for none,
    /// eInvalidInput for an object break that is already held (same line and path).
    Tarn::ErrorStatus addBreakPointRef(KoDbBreakPointRef* ref);
    /// Appends the references held (owned by the break data), of every line or of one.
    Tarn::ErrorStatus getBreakPointRef(KoArray<KoDbBreakPointRef*>& refs) const;
    Tarn::ErrorStatus getBreakPointRef(std::int32_t lineIndex, KoArray<KoDbBreakPointRef*>& refs) const;
    Tarn::ErrorStatus deleteAllBreakPointRefs();
    /// Files the break data in the dimension's extension dictionary, made when missing.
    Tarn::ErrorStatus postToDb(KoDbObjectId& id);
    /// Takes the break data off its objects and out of the dictionary, then erases it.
    Tarn::ErrorStatus eraseFromDb();
    /// Drops the object breaks whose objects are gone (every one when forced); with none left, erases itself.
    Tarn::ErrorStatus removeAssociativity(bool force = true);
    /// Moves the breaks whose object was erased to the first live object of the list that replaced it (after a
    /// trim or break of the crossing geometry). eInvalidInput for an empty list or one with no object that can
    /// take over. The number is not read.
    Tarn::ErrorStatus updateAssociativity(const KoArray<KoDbObjectId>& ids, std::int32_t unused = 0);

    /// An object that a break follows changed its graphics: the host's internal services hear of it, unless the
    /// change is being undone. As the break data go, they hear that too.
    void modifiedGraphics(const KoDbObject* object) override;

    /// A record that fails to read ends the read with its status; no empty slot is kept.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    /// A change of the break data finds again, by their handles, the objects of each break that lie inside an
    /// external reference, whose ids a new load of the reference's drawing has changed.
    Tarn::ErrorStatus subClose() override;

private:
    KoDbImpBreakData* dataImp() const;
};

/// Which breakable piece of a dimension lies nearest to the point, seen along the direction: `index` becomes the
/// piece's line index (0 and 1 the extension lines, 3 the dimension line and its parts) and `closest` the point on
/// it; `index` stays -1 when no piece can be reached. A multileader offers the leader lines of its current scale, and
/// `index` is then the nearest line's index. eInvalidInput for a null entity, eNullEntityPointer for a dimension
/// without its data, eNotImplementedYet for any other entity. The tolerance is not read.
KODB_API Tarn::ErrorStatus kodbGetBreakSubentIndex(KoDbEntity* entity, const KoGePoint3d& point,
                                                   const KoGeVector3d& direction, std::int32_t& index,
                                                   KoGePoint3d& closest, const KoGeTol& tol = KoGeContext::gTol);
