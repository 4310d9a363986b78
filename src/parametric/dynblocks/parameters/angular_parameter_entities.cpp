// The authoring entities of rotation, flip and alignment parameters: their labels, lines, sets and flags.

#include <kodb/parametric/dynblocks/parameter_entities.h>

#include "parametric/dynblocks/parameters/parameter_entity_imp.h"

using namespace kodb::dynblocks;

namespace {

// Gives access to the settings that the authoring entities of rotation, flip and alignment
// parameters carry. Getters assert read access and setters write access before they go to the
// implementation object, where the values are kept. Two labels have to pass checkEntityLabel
// before they are stored; the other setters store what they are given, and a rotation's value set
// is marked angular besides. Nothing here reaches a parameter, a grip or a graph: the values wait
// on the entity until they are read, as the alignment parameter's sync does with its flag.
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
    // The check sees both the present name and the new one. A refused name leaves the old one in
    // place, and the caller gets the reason as status.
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
    // Unlike the name, the description is free text and goes in unchecked.
    rotationOf(this)->angleDescription = description;
    return Tarn::eOk;
}

double KoDbBlockRotationParameterEntity::definitionBaseAngle() const
{
    assertReadEnabled();
    return rotationOf(this)->definitionBaseAngle;
}

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::setDefinitionBaseAngle(double angle)
{
    assertWriteEnabled();
    // The angle is stored as given, neither brought into one turn nor limited. The base angle
    // point is a separate value that does not follow, so a caller who changes one has to set the
    // other too if they are to agree.
    rotationOf(this)->definitionBaseAngle = angle;
    return Tarn::eOk;
}

KoGePoint3d KoDbBlockRotationParameterEntity::definitionBaseAnglePoint() const
{
    assertReadEnabled();
    return rotationOf(this)->definitionBaseAnglePoint;
}

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::setDefinitionBaseAnglePoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    rotationOf(this)->definitionBaseAnglePoint = point;
    return Tarn::eOk;
}

double KoDbBlockRotationParameterEntity::definitionDefaultAngle() const
{
    assertReadEnabled();
    return rotationOf(this)->definitionDefaultAngle;
}

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::setDefinitionDefaultAngle(double angle)
{
    assertWriteEnabled();
    // Not compared with the value set: a default outside the allowed values is stored all the
    // same.
    rotationOf(this)->definitionDefaultAngle = angle;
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

double KoDbBlockRotationParameterEntity::radiusOffset() const
{
    assertReadEnabled();
    return rotationOf(this)->radiusOffset;
}

Tarn::ErrorStatus KoDbBlockRotationParameterEntity::setRadiusOffset(double offset)
{
    assertWriteEnabled();
    // Kept apart from the plain offset; setting one leaves the other alone.
    rotationOf(this)->radiusOffset = offset;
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
    // Has to come after the assignment, which would overwrite the mark. It is made on the stored
    // set, so a set that arrives as not angular is kept as angular while the caller's own stays
    // unchanged.
    rotationOf(this)->valueSet.setAngular(true);
    return Tarn::eOk;
}

// Flip parameter entities

namespace {

// The cast relies on flip entities being built with this implementation type; it is not tested at
// run time.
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
    // The same check as for a rotation's angle name: the label changes on eOk and otherwise stays.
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
    // The labels of the two states are not compared, so equal or empty ones are accepted here.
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
    // Just the entity's flag changes. The parameter's own flag and the direction of its grip
    // follow when the parameter is synchronised with this entity.
    static_cast<KoDbImpBlockAlignmentParameterEntity*>(imp())->alignPerpendicular = perpendicular;
    return Tarn::eOk;
}
