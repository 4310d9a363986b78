// The old-release entity record of dimensions, both ways: the part that every dimension shares (its block, style,
// text and their placement), then the points, lengths and angles of each kind and its type in the flags.

#include "annotation/dimensions/dimension_imp.h"

#include <kodb/annotation/dimensions/aligned_dimension.h>
#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/ordinate_dimension.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/record_index.h>

#include <cmath>

namespace {

// The record's slots as the old readers fill them for a dimension, by the group code each stands for.
enum Slot : int {
    // Slot numbers repeat because integers, strings, 2D points, 3D points and reals are reached
    // through separate accessors: kStyleIndex and kText are both 3, one read with erInt and the
    // other with erString. A slot must go with the accessor of its own kind.
    kBlockIndex = 2,       // integer, group 65
    kStyleIndex = 3,       // integer, group 63
    kTypeFlags = 14,       // integer, group 70
    kText = 3,             // string, group 1
    // A 3D slot names the first of three consecutive doubles. Points 13, 14, 15 and 10 thus fill
    // 12 to 14, 15 to 17, 18 to 20 and 21 to 23 without a gap, and a slot moved by one would
    // overwrite a neighbour's coordinate.
    kDefinitionPoint = 21, // 3D point, group 10
    // A 2D slot covers two doubles, here 18 and 19, right after kPoint16 at 16 and 17. The z that
    // is missing comes from the record's elevation.
    kTextMidpoint = 18,    // 2D point, group 11
    kInsertionPoint = 0,   // 2D point, group 12
    kPoint13 = 12,         // 3D point
    kPoint14 = 15,
    kPoint15 = 18,
    kPoint16 = 16,            // 2D point
    kLeaderLength = 22,       // real, group 40
    kRotation = 23,           // real, group 50
    kOblique = 26,            // real, group 52
    kTextRotation = 27,       // real, group 53
    kBlockScale = 13,         // real, group 43
    kBlockRotation = 7,       // real, group 54
    kHorizontalRotation = 24, // real, group 51
};

// Written negated, as -23, for an erased dimension.
constexpr std::int16_t kDimensionKind = 23;
// The low four bits of the flags hold the type, of which 9 is the largest used here; the bits
// below are independent of it and can be added together.
constexpr std::int16_t kTypeBits = 0x0F;
// Concerns ordinate dimensions alone: set for the X axis, clear for the Y axis.
constexpr std::int16_t kAlongX = 64;
// Set on filling when the dimension has a block id; the reading code here does not test it and
// goes by the block index.
constexpr std::int16_t kOwnBlock = 32;
// The inverse of isUsingDefaultTextPosition(): clear means that the dimension places its own text.
constexpr std::int16_t kUserTextPlace = 128;

KoGePoint3d point3(erstruc& record, int slot)
{
    return KoGePoint3d(*record.er3dPoint(slot), *record.er3dPoint(slot + 1), *record.er3dPoint(slot + 2));
}

void setPoint3(erstruc& record, int slot, const KoGePoint3d& point)
{
    *record.er3dPoint(slot) = point.x;
    *record.er3dPoint(slot + 1) = point.y;
    *record.er3dPoint(slot + 2) = point.z;
}

// Null when no host is set up, and callers pass that null on.
KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The type of a kind in the flags; -1 for a class that the old records do not know.
int typeOf(const KoDbDimension& dimension)
{
    // The tests run in order and the first cast that succeeds decides. The numbers must agree with
    // the points that copyToErstruc() writes for the same class, since a reader of the record
    // picks the meaning of each point by them.
    if (KoDbRotatedDimension::cast(&dimension))
        return 0;
    if (KoDbAlignedDimension::cast(&dimension))
        return 1;
    if (KoDb2LineAngularDimension::cast(&dimension))
        return 2;
    if (KoDbDiametricDimension::cast(&dimension))
        return 3;
    if (KoDbRadialDimension::cast(&dimension))
        return 4;
    if (KoDb3PointAngularDimension::cast(&dimension))
        return 5;
    if (KoDbOrdinateDimension::cast(&dimension))
        return 6;
    if (KoDbArcDimension::cast(&dimension))
        return 8;
    if (KoDbRadialDimensionLarge::cast(&dimension))
        return 9;
    return -1;
}

// Gives the dimension the values of its own kind. The kind comes from the object's class, not from
// the type bits, so the object must already be of the right class when the record is read.
Tarn::ErrorStatus copyFromErstruc(KoDbDimension& dimension, erstruc& r)
{
    // All four points are read before the kind is known. Group 10 changes meaning with the kind: a
    // point on the dimension line, the end of a leg, the far chord point, a centre, an arc point
    // or an origin.
    const KoGePoint3d p10 = point3(r, kDefinitionPoint);
    const KoGePoint3d p13 = point3(r, kPoint13);
    const KoGePoint3d p14 = point3(r, kPoint14);
    const KoGePoint3d p15 = point3(r, kPoint15);
    Tarn::ErrorStatus status = Tarn::eOk;
    auto step = [&](Tarn::ErrorStatus next) {
        // Keeps the first failure. The setter is an argument and has run by the time this test is
        // made, so later values are still applied after an error.
        if (status == Tarn::eOk)
            status = next;
    };
    if (auto* d = KoDbRotatedDimension::cast(&dimension)) {
        step(d->setDimLinePoint(p10));
        step(d->setXLine1Point(p13));
        step(d->setXLine2Point(p14));
        step(d->setRotation(*r.erReal(kRotation)));
        step(d->setOblique(*r.erReal(kOblique)));
    } else if (auto* d = KoDbAlignedDimension::cast(&dimension)) {
        step(d->setDimLinePoint(p10));
        step(d->setXLine1Point(p13));
        step(d->setXLine2Point(p14));
        step(d->setOblique(*r.erReal(kOblique)));
    } else if (auto* d = KoDb2LineAngularDimension::cast(&dimension)) {
        // The second line is split over groups 10 and 15 while the first has 13 and 14, so these
        // four do not follow the order of the groups. copyToErstruc() must use the same pairing.
        step(d->setXLine2End(p10));
        step(d->setXLine1Start(p13));
        step(d->setXLine1End(p14));
        step(d->setXLine2Start(p15));
        // The record has only x and y for this point; the elevation supplies z.
        step(d->setArcPoint(KoGePoint3d(*r.erPoint(kPoint16), *r.erPoint(kPoint16 + 1), r.elevation)));
    } else if (auto* d = KoDbDiametricDimension::cast(&dimension)) {
        step(d->setFarChordPoint(p10));
        step(d->setChordPoint(p15));
        step(d->setLeaderLength(*r.erReal(kLeaderLength)));
    } else if (auto* d = KoDbRadialDimension::cast(&dimension)) {
        step(d->setCenter(p10));
        step(d->setChordPoint(p15));
        step(d->setLeaderLength(*r.erReal(kLeaderLength)));
    } else if (auto* d = KoDb3PointAngularDimension::cast(&dimension)) {
        step(d->setArcPoint(p10));
        step(d->setXLine1Point(p13));
        step(d->setXLine2Point(p14));
        step(d->setCenterPoint(p15));
    } else if (auto* d = KoDbOrdinateDimension::cast(&dimension)) {
        step(d->setOrigin(p10));
        step(d->setDefiningPoint(p13));
        step(d->setLeaderEndPoint(p14));
        // The axis has no slot of its own and is taken from the flags, where fillLegacyRecord()
        // puts it.
        step((*r.erInt(kTypeFlags) & kAlongX) != 0 ? d->useXAxis() : d->useYAxis());
    } else if (auto* d = KoDbArcDimension::cast(&dimension)) {
        step(d->setArcPoint(p10));
        step(d->setXLine1Point(p13));
        step(d->setXLine2Point(p14));
        step(d->setCenterPoint(p15));
    } else if (auto* d = KoDbRadialDimensionLarge::cast(&dimension)) {
        // The displayed centre and the jog are those of the current scale.
        step(d->setCenter(p10));
        step(d->setChordPoint(p15));
        step(d->setOverrideCenter(p13));
        step(d->setJogPoint(p14));
    }
    return status;
}

// The mirror of copyFromErstruc(): a change to a pairing here needs the same change there. Slots
// that a kind does not use are left as the caller prepared them, and the axis of an ordinate
// dimension is left to the caller's flags.
void copyToErstruc(const KoDbDimension& dimension, erstruc& r)
{
    if (auto* d = KoDbRotatedDimension::cast(&dimension)) {
        setPoint3(r, kDefinitionPoint, d->dimLinePoint());
        setPoint3(r, kPoint13, d->xLine1Point());
        setPoint3(r, kPoint14, d->xLine2Point());
        *r.erReal(kRotation) = d->rotation();
        *r.erReal(kOblique) = d->oblique();
    } else if (auto* d = KoDbAlignedDimension::cast(&dimension)) {
        setPoint3(r, kDefinitionPoint, d->dimLinePoint());
        setPoint3(r, kPoint13, d->xLine1Point());
        setPoint3(r, kPoint14, d->xLine2Point());
        *r.erReal(kOblique) = d->oblique();
    } else if (auto* d = KoDb2LineAngularDimension::cast(&dimension)) {
        setPoint3(r, kDefinitionPoint, d->xLine2End());
        setPoint3(r, kPoint13, d->xLine1Start());
        setPoint3(r, kPoint14, d->xLine1End());
        setPoint3(r, kPoint15, d->xLine2Start());
        *r.erPoint(kPoint16) = d->arcPoint().x;
        *r.erPoint(kPoint16 + 1) = d->arcPoint().y;
    } else if (auto* d = KoDbDiametricDimension::cast(&dimension)) {
        setPoint3(r, kDefinitionPoint, d->farChordPoint());
        setPoint3(r, kPoint15, d->chordPoint());
        *r.erReal(kLeaderLength) = d->leaderLength();
    } else if (auto* d = KoDbRadialDimension::cast(&dimension)) {
        setPoint3(r, kDefinitionPoint, d->center());
        setPoint3(r, kPoint15, d->chordPoint());
        *r.erReal(kLeaderLength) = d->leaderLength();
    } else if (auto* d = KoDb3PointAngularDimension::cast(&dimension)) {
        setPoint3(r, kDefinitionPoint, d->arcPoint());
        setPoint3(r, kPoint13, d->xLine1Point());
        setPoint3(r, kPoint14, d->xLine2Point());
        setPoint3(r, kPoint15, d->centerPoint());
    } else if (auto* d = KoDbOrdinateDimension::cast(&dimension)) {
        setPoint3(r, kDefinitionPoint, d->origin());
        setPoint3(r, kPoint13, d->definingPoint());
        setPoint3(r, kPoint14, d->leaderEndPoint());
    } else if (auto* d = KoDbArcDimension::cast(&dimension)) {
        setPoint3(r, kDefinitionPoint, d->arcPoint());
        setPoint3(r, kPoint13, d->xLine1Point());
        setPoint3(r, kPoint14, d->xLine2Point());
        setPoint3(r, kPoint15, d->centerPoint());
    } else if (auto* d = KoDbRadialDimensionLarge::cast(&dimension)) {
        setPoint3(r, kDefinitionPoint, d->center());
        setPoint3(r, kPoint15, d->chordPoint());
        setPoint3(r, kPoint13, d->overrideCenter());
        setPoint3(r, kPoint14, d->jogPoint());
    }
}

} // namespace

Tarn::ErrorStatus KoDbDimension::setFromLegacyRecord(const erstruc& record)
{
    Tarn::ErrorStatus status = KoDbEntity::setFromLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    // The helpers take a record that is not const, because the same accessors serve for writing;
    // this method only reads through it.
    auto& r = const_cast<erstruc&>(record);
    auto step = [&](Tarn::ErrorStatus next) {
        if (status == Tarn::eOk)
            status = next;
    };
    // The style and block indexes are resolved in the host's working database, not in one taken
    // from the dimension.
    KoDbDatabase* working = workingDatabase();
    // An index that resolves to no style leaves the present one in place and is not an error; the
    // block below is treated alike.
    const KoDbObjectId style = getIdFromIndex(*r.erInt(kStyleIndex), kMemberDimStyle, working);
    if (!style.isNull())
        step(setDimensionStyle(style));
    const KoDbObjectId block = getIdFromIndex(*r.erInt(kBlockIndex), kMemberBlock, working);
    if (!block.isNull())
        step(setDimBlockId(block));
    step(setNormal(KoGeVector3d(r.extrusion[0], r.extrusion[1], r.extrusion[2])));
    step(setElevation(r.elevation));
    // A null string in the record becomes an empty text.
    step(setDimensionText(*r.erString(kText) ? *r.erString(kText) : u""));
    step(setTextRotation(*r.erReal(kTextRotation)));
    step(setHorizontalRotation(*r.erReal(kHorizontalRotation)));
    step(setBlockRotation(*r.erReal(kBlockRotation)));
    // The insertion point is two-dimensional in the record and gets z = 0, unlike the text
    // position, which gets the elevation.
    step(setBlockInsertPoint(KoGePoint3d(*r.erPoint(kInsertionPoint), *r.erPoint(kInsertionPoint + 1), 0.0)));
    // The text goes first: placing it moves the points that follow it, which the kind then sets as they were.
    step(setTextPosition(KoGePoint3d(*r.erPoint(kTextMidpoint), *r.erPoint(kTextMidpoint + 1), r.elevation)));
    // A text that the user did not place stands where the dimension puts it.
    if ((*r.erInt(kTypeFlags) & kUserTextPlace) == 0)
        step(useDefaultTextPosition());
    // The angle of group 52 is kept by every kind: the linear ones as their oblique angle.
    dimensionImp()->setOblique(*r.erReal(kOblique));
    // One real stands for the block scale and carries its z factor alone; x and y are not touched
    // here.
    dimensionImp()->blockScale.sz = *r.erReal(kBlockScale);
    step(copyFromErstruc(*this, r));
    // The record comes with its block drawn: the scale it filled is not laid out again.
    if (KoDbDimensionObjectContextData* current = dimensionImp()->currentData())
        (void)current->setRecomputeDimBlock(false);
    // After the entity part has succeeded, an error does not stop the reading: the caller gets the
    // first one, with the other values already applied.
    return status;
}

Tarn::ErrorStatus KoDbDimension::fillLegacyRecord(erstruc& record) const
{
    const Tarn::ErrorStatus status = KoDbEntity::fillLegacyRecord(record);
    if (status != Tarn::eOk)
        return status;
    // The sign carries the erased state: 23 for a live dimension, -23 for an erased one.
    record.setKind(static_cast<std::int16_t>(isErased() ? -kDimensionKind : kDimensionKind));
    const KoGePoint3d text = textPosition();
    *record.erPoint(kTextMidpoint) = text.x;
    *record.erPoint(kTextMidpoint + 1) = text.y;
    record.elevation = elevation();
    const KoGeVector3d n = normal();
    record.extrusion[0] = n.x;
    record.extrusion[1] = n.y;
    record.extrusion[2] = n.z;
    // A reference into the record, so the changes at the end of the method land there directly.
    std::int16_t& flags = *record.erInt(kTypeFlags);
    // Bits already present are kept. A dimension with a block and text placed by the user adds 32
    // + 128 = 160.
    flags = static_cast<std::int16_t>(flags | (isUsingDefaultTextPosition() ? 0 : kUserTextPlace) |
                                      (dimBlockId().isNull() ? 0 : kOwnBlock));
    const std::u16string words = dimensionText();
    record.setString(kText, words.c_str());
    *record.erReal(kTextRotation) = textRotation();
    *record.erReal(kHorizontalRotation) = horizontalRotation();
    *record.erReal(kBlockRotation) = blockRotation();
    *record.erReal(kOblique) = dimensionImp()->oblique();
    *record.erReal(kBlockScale) = dimensionImp()->blockScale.sz;
    *record.erInt(kStyleIndex) = static_cast<std::int16_t>(getIndexFromId(dimensionStyle(), kMemberDimStyle));
    *record.erInt(kBlockIndex) = static_cast<std::int16_t>(getIndexFromId(dimBlockId(), kMemberBlock));
    const KoGePoint3d insertion = dimBlockPosition();
    *record.erPoint(kInsertionPoint) = insertion.x;
    *record.erPoint(kInsertionPoint + 1) = insertion.y;
    // Clears the four points first, because each kind writes only its own: a diametric dimension
    // fills groups 10 and 15, and its 13 and 14 go out as zeros instead of leftovers. This must
    // come before copyToErstruc().
    for (int slot : {kDefinitionPoint, kPoint13, kPoint14, kPoint15})
        setPoint3(record, slot, KoGePoint3d(0.0, 0.0, 0.0));
    copyToErstruc(*this, record);
    // The rotated kind's type is 0 and the jogged radial kind's 9: for them the low bits are set rather than merged.
    const int type = typeOf(*this);
    // Merging 0 would change nothing, and merging 9 into leftover bits 2 would give 11. With flags
    // of 161, the rotated kind ends at 160 and the jogged one at 169. An ordinate dimension along
    // X with block and placed text gets 6 + 64 + 32 + 128 = 230.
    if (type == 0 || type == 9)
        flags = static_cast<std::int16_t>((flags & ~kTypeBits) | type);
    else if (type > 0)
        flags = static_cast<std::int16_t>(
            flags | type |
            ((type == 6 && KoDbOrdinateDimension::cast(this) && KoDbOrdinateDimension::cast(this)->isUsingXAxis())
                 ? kAlongX
                 : 0));
    // A class for which typeOf() gives -1 also ends here: its flags keep their low bits as they
    // were.
    return Tarn::eOk;
}
