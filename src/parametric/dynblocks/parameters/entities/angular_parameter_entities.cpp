// The authoring entities of rotation, flip and alignment parameters: their labels, lines, sets and flags.

#include <kodb/database/entities/entity_types.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/parametric/dynblocks/angular_parameters.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>

#include "foundation/basics/whole_append.h"
#include "parametric/dynblocks/elements/element_filing.h"
#include "parametric/dynblocks/parameters/entities/parameter_entity_imp.h"

#include <cmath>

using namespace kodb::dynblocks;

namespace {

// Holds the editable state of the rotation, flip and alignment authoring entities and keeps their
// points consistent while that state is read, set, filed, synchronized or dragged by grips. The
// data sits in each entity's imp object, while the base and end points come from the two-point
// base class. Rotation angles are not stored but worked out from the base, base-angle and end
// points. The mirror point of flip and alignment entities is likewise derived from base and end.
// Sync and filing run the base class first and go on to their own fields after it succeeds.
KoDbImpBlockRotationParameterEntity* rotationOf(const KoDbBlockRotationParameterEntity* entity)
{
    return static_cast<KoDbImpBlockRotationParameterEntity*>(entity->imp());
}

} // namespace

KoString KoDbBlockRotationParameterEntity::angleName() const
{
    assertReadEnabled();
    return rotationOf(this)->angleName;
}

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::setAngleName(const KoString& name)
{
    assertWriteEnabled();
    // The check gets both the current and the new name; on any other status than eOk the old name
    // stays and that status is returned.
    const Tarn::ErrorStatus checked = checkEntityLabel(this, rotationOf(this)->angleName, name);
    if (checked == Tarn::eOk)
        rotationOf(this)->angleName = name;
    return checked;
}

KoString KoDbBlockRotationParameterEntity::angleDescription() const
{
    assertReadEnabled();
    return rotationOf(this)->angleDescription;
}

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::setAngleDescription(const KoString& description)
{
    assertWriteEnabled();
    rotationOf(this)->angleDescription = description;
    return Tarn::eOk;
}

namespace {

// Angle of a vector in the XY plane, with Z dropped: (0, 2, 7) gives a quarter turn. The atan2
// result passes through fixangle, as it may be negative.
double flatAngle(const KoGeVector3d& v)
{
    const KoGeVector3d flat(v.x, v.y, 0.0);
    // A vector this short in the plane has no usable direction, so the angle is taken as zero.
    if (flat.length() <= 1e-10)
        return 0.0;
    return fixangle(std::atan2(flat.y, flat.x));
}

// Falls back to the X axis because a vector without length cannot be normalized.
KoGeVector3d unitOrX(const KoGeVector3d& v)
{
    return v.isZeroLength() ? KoGeVector3d::kXAxis : v.normal();
}

} // namespace

double KoDbBlockRotationParameterEntity::definitionBaseAngle() const
{
    assertReadEnabled();
    return flatAngle(rotationOf(this)->definitionBaseAnglePoint - definitionBasePoint());
}

// Turns the base-angle point about the base at its present radius and carries the end point along,
// so the default angle is kept. With base angle 30 and default angle 45 degrees, setting 90 puts
// the end at 135 degrees.
Tarn::ErrorStatus KoDbBlockRotationParameterEntity::setDefinitionBaseAngle(double angle)
{
    assertWriteEnabled();
    const KoGePoint3d base = definitionBasePoint();
    const double radius = base.distanceTo(rotationOf(this)->definitionBaseAnglePoint);
    // Must be read before the base-angle point moves, because the default angle is measured from
    // that point.
    const double keep = definitionDefaultAngle();
    // Starts from the point straight along X at the kept radius, so the given angle is absolute
    // and not added to the old one.
    const KoGePoint3d point = KoGePoint3d(base.x + radius, base.y, base.z)
                                  .transformBy(KoGeMatrix3d::rotation(angle, KoGeVector3d::kZAxis, base));
    const Tarn::ErrorStatus status = setDefinitionBaseAnglePoint(point);
    return status == Tarn::eOk ? setDefinitionDefaultAngle(keep) : status;
}

KoGePoint3d KoDbBlockRotationParameterEntity::definitionBaseAnglePoint() const
{
    assertReadEnabled();
    return rotationOf(this)->definitionBaseAnglePoint;
}

// Moves this point alone. The end point stays, so the default angle and the radius change with it.
Tarn::ErrorStatus KoDbBlockRotationParameterEntity::setDefinitionBaseAnglePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    rotationOf(this)->definitionBaseAnglePoint = point;
    return Tarn::eOk;
}

// The turn from the base-angle direction to the end direction; fixangle handles a difference that
// comes out negative, such as 10 minus 350 degrees.
double KoDbBlockRotationParameterEntity::definitionDefaultAngle() const
{
    return fixangle(definitionAngle() - definitionBaseAngle());
}

// Places the end point by rotating a copy of the base-angle point about the base, so the end
// always lands at the radius of that point, whatever its distance was before.
Tarn::ErrorStatus KoDbBlockRotationParameterEntity::setDefinitionDefaultAngle(double angle)
{
    assertWriteEnabled();
    const KoGePoint3d base = definitionBasePoint();
    return setDefinitionEndPoint(KoGePoint3d(rotationOf(this)->definitionBaseAnglePoint)
                                     .transformBy(KoGeMatrix3d::rotation(angle, KoGeVector3d::kZAxis, base)));
}

// The radius is not stored; it is the distance from the base to the base-angle point.
double KoDbBlockRotationParameterEntity::radiusOffset() const
{
    assertReadEnabled();
    return definitionBasePoint().distanceTo(rotationOf(this)->definitionBaseAnglePoint);
}

// Puts both the end point and the base-angle point at the given distance from the base, each along
// its present direction, so the angles are kept. With the base at (0,0), an end at (0,2) and
// radius 5, the end becomes (0,5).
Tarn::ErrorStatus KoDbBlockRotationParameterEntity::setRadiusOffset(double radius)
{
    assertWriteEnabled();
    const KoGePoint3d base = definitionBasePoint();
    (void)setDefinitionEndPoint(base + unitOrX(definitionEndPoint() - base) * radius);
    // A base-angle point lying on the base has no direction and is placed along X.
    rotationOf(this)->definitionBaseAnglePoint =
        base + unitOrX(rotationOf(this)->definitionBaseAnglePoint - base) * radius;
    return Tarn::eOk;
}

double KoDbBlockRotationParameterEntity::offset() const
{
    assertReadEnabled();
    return rotationOf(this)->offset;
}

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::setOffset(double offset)
{
    assertWriteEnabled();
    rotationOf(this)->offset = offset;
    return Tarn::eOk;
}

KoDbBlockParamValueSet KoDbBlockRotationParameterEntity::valueSet() const
{
    assertReadEnabled();
    return rotationOf(this)->valueSet;
}

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::setValueSet(const KoDbBlockParamValueSet& valueSet)
{
    assertWriteEnabled();
    rotationOf(this)->valueSet = valueSet;
    // The angular flag is set on the stored copy whatever the caller's set said, because this set
    // holds angles.
    rotationOf(this)->valueSet.setAngular(true);
    return Tarn::eOk;
}

// Flip parameter entities

namespace {

KoDbImpBlockFlipParameterEntity* flipOf(const KoDbBlockFlipParameterEntity* entity)
{
    return static_cast<KoDbImpBlockFlipParameterEntity*>(entity->imp());
}

} // namespace

KoString KoDbBlockFlipParameterEntity::flipLabel() const
{
    assertReadEnabled();
    return flipOf(this)->flipLabel;
}

Tarn::ErrorStatus KoDbBlockFlipParameterEntity::setFlipLabel(const KoString& label)
{
    assertWriteEnabled();
    // The flip label passes the same check as the angle name; the state labels and the
    // descriptions are stored unchecked.
    const Tarn::ErrorStatus checked = checkEntityLabel(this, flipOf(this)->flipLabel, label);
    if (checked == Tarn::eOk)
        flipOf(this)->flipLabel = label;
    return checked;
}

KoString KoDbBlockFlipParameterEntity::flipLabelDescription() const
{
    assertReadEnabled();
    return flipOf(this)->flipLabelDescription;
}

Tarn::ErrorStatus KoDbBlockFlipParameterEntity::setFlipLabelDescription(const KoString& description)
{
    assertWriteEnabled();
    flipOf(this)->flipLabelDescription = description;
    return Tarn::eOk;
}

KoString KoDbBlockFlipParameterEntity::baseStateLabel() const
{
    assertReadEnabled();
    return flipOf(this)->baseStateLabel;
}

Tarn::ErrorStatus KoDbBlockFlipParameterEntity::setBaseStateLabel(const KoString& label)
{
    assertWriteEnabled();
    flipOf(this)->baseStateLabel = label;
    return Tarn::eOk;
}

KoString KoDbBlockFlipParameterEntity::flippedStateLabel() const
{
    assertReadEnabled();
    return flipOf(this)->flippedStateLabel;
}

Tarn::ErrorStatus KoDbBlockFlipParameterEntity::setFlippedStateLabel(const KoString& label)
{
    assertWriteEnabled();
    flipOf(this)->flippedStateLabel = label;
    return Tarn::eOk;
}

KoGePoint3d KoDbBlockFlipParameterEntity::definitionLabelPoint() const
{
    assertReadEnabled();
    return flipOf(this)->definitionLabelPoint;
}

// Sets the label point by itself; the line through base and end is not affected.
Tarn::ErrorStatus KoDbBlockFlipParameterEntity::setDefinitionLabelPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    flipOf(this)->definitionLabelPoint = point;
    return Tarn::eOk;
}

// Alignment parameter entities

bool KoDbBlockAlignmentParameterEntity::alignPerpendicular() const
{
    assertReadEnabled();
    return static_cast<const KoDbImpBlockAlignmentParameterEntity*>(imp())->alignPerpendicular;
}

Tarn::ErrorStatus KoDbBlockAlignmentParameterEntity::setAlignPerpendicular(bool perpendicular)
{
    assertWriteEnabled();
    static_cast<KoDbImpBlockAlignmentParameterEntity*>(imp())->alignPerpendicular = perpendicular;
    return Tarn::eOk;
}

// Synchronization and filing of the rotation and flip entities

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::sync(const KoDbBlockElement* element)
{
    // The null test comes first, since the following tests call into the element.
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->isReadEnabled())
        return Tarn::eNotOpenForRead;
    // An element of another class gives null here and is refused before any field of this entity
    // has changed.
    const auto* rotation = KoDbBlockRotationParameter::cast(element);
    if (!rotation)
        return Tarn::eInvalidInput;
    // The two-point data is taken over first; if that fails, none of the rotation fields are
    // touched.
    Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::sync(element);
    if (status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    KoDbImpBlockRotationParameterEntity* imp = rotationOf(this);
    // The fields are written directly, so a name coming from the parameter does not go through the
    // label check of setAngleName.
    imp->angleName = rotation->angleName();
    imp->angleDescription = rotation->angleDescription();
    imp->offset = rotation->offset();
    imp->definitionBaseAnglePoint = rotation->definitionBaseAnglePoint();
    imp->valueSet = rotation->valueSet();
    // Assigning the parameter's set replaces the flag too, so it has to be set again afterwards.
    imp->valueSet.setAngular(true);
    return Tarn::eOk;
}

// Names the parameter class this entity stands for, the same class that sync accepts.
KoRxClass* KoDbBlockRotationParameterEntity::getRxElement() const
{
    return KoDbBlockRotationParameter::desc();
}

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::zsfOutFields(filer);
    // Filers of the types picked out by carriesNoPlainFields get the base class data and nothing
    // from this class.
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    const KoDbImpBlockRotationParameterEntity* imp = rotationOf(this);
    (void)filer->writeString(imp->angleName);
    (void)filer->writeString(imp->angleDescription);
    (void)filer->writeDouble(imp->offset);
    (void)filer->writePoint3d(imp->definitionBaseAnglePoint);
    // The method is const, so the current angle is put into a local copy and the entity's own set
    // stays as it is.
    KoDbBlockParamValueSet set = imp->valueSet;
    set.updateValue(definitionDefaultAngle());
    (void)set.zsfOutFieldsHelper(filer);
    return filer->filerStatus();
}

// Reads the fields in exactly the order zsfOutFields writes them; a field added to one must be
// added at the same place in the other.
Tarn::ErrorStatus KoDbBlockRotationParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockRotationParameterEntity* imp = rotationOf(this);
    KoString text;
    // Reading goes through a local string, so a failed read leaves the stored name as it was.
    if (filer->readString(text) == Tarn::eOk)
        imp->angleName = text;
    if (filer->readString(text) == Tarn::eOk)
        imp->angleDescription = text;
    (void)filer->readDouble(&imp->offset);
    (void)filer->readPoint3d(&imp->definitionBaseAnglePoint);
    // The flag is set before the helper runs, so that the set is already angular while it reads.
    imp->valueSet.setAngular(true);
    (void)imp->valueSet.zsfInFieldsHelper(filer);
    // Set once more, so the set ends up angular whatever the read has put in the flag.
    imp->valueSet.setAngular(true);
    // The value is derived from the points only when the entity refers to an element; otherwise
    // the value from the read is kept. The points must have been read by now.
    if (!getElement().isNull())
        imp->valueSet.updateValue(definitionDefaultAngle());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockFlipParameterEntity::sync(const KoDbBlockElement* element)
{
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* flip = KoDbBlockFlipParameter::cast(element);
    if (!flip)
        return Tarn::eInvalidInput;
    // The flip fields follow only after the two-point data has been taken over; a failure returns
    // with them unchanged.
    Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::sync(element);
    if (status != Tarn::eOk)
        return status;
    assertWriteEnabled();
    KoDbImpBlockFlipParameterEntity* imp = flipOf(this);
    // Labels are copied straight into the imp, past the check that setFlipLabel makes.
    imp->flipLabel = flip->flipLabel();
    imp->flipLabelDescription = flip->flipLabelDescription();
    imp->baseStateLabel = flip->baseStateLabel();
    imp->flippedStateLabel = flip->flippedStateLabel();
    imp->definitionLabelPoint = flip->definitionLabelPoint();
    return Tarn::eOk;
}

KoRxClass* KoDbBlockFlipParameterEntity::getRxElement() const
{
    return KoDbBlockFlipParameter::desc();
}

Tarn::ErrorStatus KoDbBlockFlipParameterEntity::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::zsfOutFields(filer);
    // The same filer types as for the rotation entity stop here, after the base class data.
    if (status != Tarn::eOk || carriesNoPlainFields(filer->filerType()))
        return status;
    const KoDbImpBlockFlipParameterEntity* imp = flipOf(this);
    (void)filer->writeString(imp->flipLabel);
    (void)filer->writeString(imp->flipLabelDescription);
    (void)filer->writeString(imp->baseStateLabel);
    (void)filer->writeString(imp->flippedStateLabel);
    (void)filer->writePoint3d(imp->definitionLabelPoint);
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbBlockFlipParameterEntity::zsfInFields(KoDbZsfFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::zsfInFields(filer);
    if (status != Tarn::eOk || filer->filerType() == KoDb::kIdXlateFiler)
        return status;
    KoDbImpBlockFlipParameterEntity* imp = flipOf(this);
    KoString text;
    // The list keeps the four labels in the order in which zsfOutFields writes them, and the label
    // point follows. A string that fails to read leaves its field alone.
    for (KoString* field : {&imp->flipLabel, &imp->flipLabelDescription, &imp->baseStateLabel, &imp->flippedStateLabel})
        if (filer->readString(text) == Tarn::eOk)
            *field = text;
    (void)filer->readPoint3d(&imp->definitionLabelPoint);
    return filer->filerStatus();
}

// Grips of the flip and alignment entities, whose line runs symmetrically through the base point

namespace {

// Reflects the end point through the base: base (2,0) and end (5,0) give (-1,0).
KoGePoint3d mirrorOf(const KoDbBlock2PtParameterEntity* entity)
{
    const KoGePoint3d base = entity->definitionBasePoint();
    return base + (base - entity->definitionEndPoint());
}

// The inverse of mirrorOf: nothing is stored for the mirror point, and the end point is moved to
// the opposite side instead. With base (2,0), a mirror point of (-1,0) puts the end at (5,0).
Tarn::ErrorStatus setMirror(KoDbBlock2PtParameterEntity* entity, const KoGePoint3d& point)
{
    const KoGePoint3d base = entity->definitionBasePoint();
    const KoGeVector3d back = base - point;
    return entity->setDefinitionEndPoint(back.isZeroLength() ? base : base + back.normal() * back.length());
}

// The points of the indices; the label is a fourth only for the flip entity.
Tarn::ErrorStatus mirrorGrips(const KoDbBlock2PtParameterEntity* entity, const KoGePoint3d* label,
                              KoGePoint3dArray& points)
{
    kodb::WholeAppend grips(points);
    // The order fixes the grip indices that moveMirrorPoints switches on: 0 base, 1 end, 2 mirror,
    // and 3 for the label if there is one.
    grips.addAll({entity->definitionBasePoint(), entity->definitionEndPoint(), mirrorOf(entity)});
    if (label)
        grips.add(*label);
    return grips.status();
}

// Moves the point of each index by the offset: the base, the end, the mirror point and the label.
Tarn::ErrorStatus moveMirrorPoints(KoDbBlock2PtParameterEntity* entity, KoGePoint3d* label,
                                   const KoArray<std::int32_t>& indices, const KoGeVector3d& offset,
                                   bool labelFollowsBase)
{
    // The three points are taken before the loop, so each index is offset from its position before
    // the move and not from one already shifted by an earlier index.
    const KoGePoint3d base = entity->definitionBasePoint();
    const KoGePoint3d end = entity->definitionEndPoint();
    const KoGePoint3d mirror = mirrorOf(entity);
    for (int i = 0; i < indices.length(); ++i) {
        Tarn::ErrorStatus status = Tarn::eOk;
        switch (indices[i]) {
        case 0:
            status = entity->setDefinitionBasePoint(base + offset);
            // Lets the label travel with the base when the caller asks for it; without a label
            // there is nothing to carry.
            if (label && labelFollowsBase)
                *label += offset;
            break;
        case 1: status = entity->setDefinitionEndPoint(end + offset); break;
        // Works from the base as it stands now. If base, end and mirror are all listed in that
        // order, the end comes out at its old place plus the offset, the same as from index 1.
        case 2: status = setMirror(entity, mirror + offset); break;
        case 3:
            // Index 3 exists only for an entity with a label, so the alignment entity refuses it.
            if (!label)
                return Tarn::eInvalidInput;
            *label += offset;
            break;
        default: return Tarn::eInvalidInput;
        }
        if (status != Tarn::eOk)
            return status;
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus mirrorSnaps(const KoDbBlock2PtParameterEntity* entity, std::int32_t mode, KoGePoint3dArray& points)
{
    kodb::WholeAppend snaps(points);
    // Insertion snap offers the base alone, node snap the base, end and mirror points; in other
    // modes nothing is added.
    if (mode == KoDb::kOsModeIns || mode == KoDb::kOsModeNode)
        snaps.add(entity->definitionBasePoint());
    if (mode == KoDb::kOsModeNode)
        snaps.addAll({entity->definitionEndPoint(), mirrorOf(entity)});
    return snaps.status();
}

} // namespace

KoGePoint3d KoDbBlockFlipParameterEntity::mirrorPoint() const
{
    return mirrorOf(this);
}

// Moves the end point, as the mirror point has no storage of its own.
Tarn::ErrorStatus KoDbBlockFlipParameterEntity::setMirrorPoint(const KoGePoint3d& point)
{
    return setMirror(this, point);
}

// The two index arrays are left unfilled; just the four points are reported.
Tarn::ErrorStatus KoDbBlockFlipParameterEntity::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                                              KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    return mirrorGrips(this, &flipOf(this)->definitionLabelPoint, points);
}

Tarn::ErrorStatus KoDbBlockFlipParameterEntity::getStretchPoints(KoGePoint3dArray& points) const
{
    assertReadEnabled();
    return mirrorGrips(this, &flipOf(this)->definitionLabelPoint, points);
}

Tarn::ErrorStatus KoDbBlockFlipParameterEntity::moveGripPointsAt(const KoArray<std::int32_t>& indices,
                                                                 const KoGeVector3d& offset)
{
    assertWriteEnabled();
    // At least one and at most four indices, matching the four points that getGripPoints reports.
    if (indices.length() < 1 || indices.length() > 4)
        return Tarn::eInvalidInput;
    // Dragging the base grip takes the label along.
    return moveMirrorPoints(this, &flipOf(this)->definitionLabelPoint, indices, offset, true);
}

Tarn::ErrorStatus KoDbBlockFlipParameterEntity::moveStretchPointsAt(const KoArray<std::int32_t>& indices,
                                                                    const KoGeVector3d& offset)
{
    assertWriteEnabled();
    // In a stretch the label moves only through its own index 3, so choosing both base and label
    // shifts the label once. There is no count check here, and an empty list succeeds without
    // moving anything.
    return moveMirrorPoints(this, &flipOf(this)->definitionLabelPoint, indices, offset, false);
}

Tarn::ErrorStatus KoDbBlockFlipParameterEntity::getOsnapPoints(std::int32_t osnapMode, std::int64_t, const KoGePoint3d&,
                                                               const KoGePoint3d&, const KoGeMatrix3d&,
                                                               KoGePoint3dArray& snapPoints,
                                                               KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    return mirrorSnaps(this, osnapMode, snapPoints);
}

// The base class transforms its own points first; the label point belongs to this class and has to
// follow separately, or it would stay behind.
Tarn::ErrorStatus KoDbBlockFlipParameterEntity::transformBy(const KoGeMatrix3d& transform)
{
    const Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::transformBy(transform);
    if (status != Tarn::eOk)
        return status;
    return setDefinitionLabelPoint(KoGePoint3d(flipOf(this)->definitionLabelPoint).transformBy(transform));
}

KoGePoint3d KoDbBlockAlignmentParameterEntity::mirrorPoint() const
{
    return mirrorOf(this);
}

Tarn::ErrorStatus KoDbBlockAlignmentParameterEntity::setMirrorPoint(const KoGePoint3d& point)
{
    return setMirror(this, point);
}

Tarn::ErrorStatus KoDbBlockAlignmentParameterEntity::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                                                   KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    // Passing no label leaves three points, indices 0 to 2.
    return mirrorGrips(this, nullptr, points);
}

Tarn::ErrorStatus KoDbBlockAlignmentParameterEntity::getStretchPoints(KoGePoint3dArray& points) const
{
    assertReadEnabled();
    return mirrorGrips(this, nullptr, points);
}

Tarn::ErrorStatus KoDbBlockAlignmentParameterEntity::moveGripPointsAt(const KoArray<std::int32_t>& indices,
                                                                      const KoGeVector3d& offset)
{
    assertWriteEnabled();
    // The upper limit is three, as this entity has no label grip.
    if (indices.length() < 1 || indices.length() > 3)
        return Tarn::eInvalidInput;
    return moveMirrorPoints(this, nullptr, indices, offset, false);
}

Tarn::ErrorStatus KoDbBlockAlignmentParameterEntity::moveStretchPointsAt(const KoArray<std::int32_t>& indices,
                                                                         const KoGeVector3d& offset)
{
    assertWriteEnabled();
    return moveMirrorPoints(this, nullptr, indices, offset, false);
}

Tarn::ErrorStatus KoDbBlockAlignmentParameterEntity::getOsnapPoints(std::int32_t osnapMode, std::int64_t,
                                                                    const KoGePoint3d&, const KoGePoint3d&,
                                                                    const KoGeMatrix3d&, KoGePoint3dArray& snapPoints,
                                                                    KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    return mirrorSnaps(this, osnapMode, snapPoints);
}

// Follows the same steps as the other sync methods: null, read access and class are tested before
// the two-point data is taken over, and the perpendicular flag is copied only if that succeeds.
Tarn::ErrorStatus KoDbBlockAlignmentParameterEntity::sync(const KoDbBlockElement* element)
{
    if (!element)
        return Tarn::eInvalidInput;
    if (!element->isReadEnabled())
        return Tarn::eNotOpenForRead;
    const auto* alignment = KoDbBlockAlignmentParameter::cast(element);
    if (!alignment)
        return Tarn::eInvalidInput;
    const Tarn::ErrorStatus status = KoDbBlock2PtParameterEntity::sync(element);
    return status == Tarn::eOk ? setAlignPerpendicular(alignment->alignPerpendicular()) : status;
}

KoRxClass* KoDbBlockAlignmentParameterEntity::getRxElement() const
{
    return KoDbBlockAlignmentParameter::desc();
}

// Grips of rotation entities

namespace {

// The label point is not stored: it lies beyond the end point by the offset, on the ray from the
// base. Base (0,0), end (0,5) and offset 3 give (0,8); if the end is on the base, the end itself
// is used.
KoGePoint3d labelPointOf(const KoDbBlockRotationParameterEntity* entity)
{
    const KoGePoint3d end = entity->definitionEndPoint();
    const KoGeVector3d out = end - entity->definitionBasePoint();
    return out.isZeroLength() ? end : end + out.normal() * entity->offset();
}

} // namespace

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::getGripPoints(KoGePoint3dArray& points, KoArray<std::int32_t>&,
                                                                  KoArray<std::int32_t>&) const
{
    // Grips and stretch points are the same three points, so their indices agree.
    return getStretchPoints(points);
}

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::getStretchPoints(KoGePoint3dArray& points) const
{
    assertReadEnabled();
    kodb::WholeAppend stretched(points);
    // Index 0 is the base, 1 the base-angle point and 2 the label point. The end point has no
    // index; it is moved through the label.
    stretched.addAll({definitionBasePoint(), rotationOf(this)->definitionBaseAnglePoint, labelPointOf(this)});
    return stretched.status();
}

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::moveGripPointsAt(const KoArray<std::int32_t>& indices,
                                                                     const KoGeVector3d& offset)
{
    assertWriteEnabled();
    if (indices.length() < 1 || indices.length() > 3)
        return Tarn::eInvalidInput;
    KoDbImpBlockRotationParameterEntity* imp = rotationOf(this);
    for (int i = 0; i < indices.length(); ++i) {
        // The base is read anew for each index, since index 0 may already have moved it. This
        // differs from the flip and alignment entities, which work from the points before the
        // move.
        const KoGePoint3d base = definitionBasePoint();
        switch (indices[i]) {
        case 0: {
            // The whole parameter moves with its base.
            const KoGePoint3d end = definitionEndPoint();
            // The end was read before this call and is then set explicitly, so it ends at its old
            // place plus the offset. The base-angle point follows only when both have succeeded,
            // which keeps radius and angles unchanged.
            Tarn::ErrorStatus status = setDefinitionBasePoint(base + offset);
            if (status == Tarn::eOk)
                status = setDefinitionEndPoint(end + offset);
            if (status != Tarn::eOk)
                return status;
            imp->definitionBaseAnglePoint += offset;
            break;
        }
        case 1: {
            // Dragging this point sets both the radius and the base angle. With the base at (0,0),
            // a drag from (5,0) to (0,3) gives radius 3 and base angle 90 degrees, and the end
            // moves to distance 3 along its own direction. The target is computed first because
            // setRadiusOffset changes the point it starts from.
            const KoGePoint3d target = imp->definitionBaseAnglePoint + offset;
            (void)setRadiusOffset(target.distanceTo(base));
            // setRadiusOffset has left the point on its old direction, so the target is stored
            // over it to take up the new angle.
            imp->definitionBaseAnglePoint = target;
            break;
        }
        case 2: {
            // Dragging the label turns the end point and sets the offset, while the radius stays.
            const KoGePoint3d target = labelPointOf(this) + offset;
            const KoGeVector3d toLabel = target - base;
            const double radius = radiusOffset();
            // The end goes onto the circle in the direction of the dragged label. A label dropped
            // exactly on the base gives no direction, so the end stays where it is.
            const KoGePoint3d end = toLabel.isZeroLength() ? definitionEndPoint() : base + toLabel.normal() * radius;
            const Tarn::ErrorStatus status = setDefinitionEndPoint(end);
            if (status != Tarn::eOk)
                return status;
            // With radius 5 and the label at (0,8) from the base, the end is (0,5) and the offset
            // 3. A label at (0,3) gives -2, and labelPointOf then leads back to (0,3).
            imp->offset = toLabel.length() - end.distanceTo(base);
            break;
        }
        default: return Tarn::eInvalidInput;
        }
    }
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::getOsnapPoints(std::int32_t osnapMode, std::int64_t,
                                                                   const KoGePoint3d&, const KoGePoint3d&,
                                                                   const KoGeMatrix3d&, KoGePoint3dArray& snapPoints,
                                                                   KoArray<std::int32_t>&) const
{
    assertReadEnabled();
    kodb::WholeAppend snaps(snapPoints);
    if (osnapMode == KoDb::kOsModeIns || osnapMode == KoDb::kOsModeNode)
        snaps.add(definitionBasePoint());
    // Node snap adds the end point as well, although it is not among the grips.
    if (osnapMode == KoDb::kOsModeNode)
        snaps.addAll({rotationOf(this)->definitionBaseAnglePoint, definitionEndPoint(), labelPointOf(this)});
    return snaps.status();
}
