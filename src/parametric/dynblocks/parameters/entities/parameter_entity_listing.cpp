// The kinds of parameter entities: their names, class identifiers and listings.

#include <kodb/foundation/basics/assertions.h>
#include <kodb/parametric/dynblocks/param_value_set.h>
#include <kodb/parametric/dynblocks/parameter_entities.h>
#include <kodb/platform/interop/guid.h>

#include "foundation/basics/message.h"
#include "parametric/dynblocks/elements/messages.h"
#include "parametric/dynblocks/parameters/messages.h"

#include <array>

namespace {

// Tells which kind of parameter entity an object is and prints its properties for the listing
// command. One table pairs each most derived entity class with a type name message and a class
// identifier, and type() and getClassID() both answer from the row whose class is exactly that of
// the object. list() prints the base listing first, then the type and the name, and leaves the
// properties of the kind to a chain of runtime casts. The printed wording comes from the message
// catalogue through small helpers, one for each shape of value: point, real, text and value set.
struct ParameterEntityKind
{
    // Holds the function, not the descriptor it returns, so building the table asks nothing of the
    // runtime class system; the descriptor is fetched at each lookup.
    KoRxClass* (*desc)();
    // An identifier rather than text, so the wording is looked up each time type() is called.
    kodb::MessageId type;
    kodb::platform::Guid classId;
};

// The most derived kinds, each with the name it lists and the class identifier it answers.
const std::array<ParameterEntityKind, 10>& kinds()
{
    // Built on the first call and shared afterwards. The array size must match the rows: with
    // fewer rows than the size, the rest would be filled with null desc pointers, which kindOf()
    // would then call.
    static const std::array<ParameterEntityKind, 10> kKinds = {{
        {&KoDbBlockLinearParameterEntity::desc,
         kodb::msg::linearEntityType,
         {0x3C1E5A70, 0x2B9D, 0x4E41, {0x8F, 0x12, 0x6A, 0x0D, 0x91, 0x4C, 0x27, 0xB1}}},
        {&KoDbBlockPolarParameterEntity::desc,
         kodb::msg::polarEntityType,
         {0x3C1E5A71, 0x2B9D, 0x4E41, {0x8F, 0x12, 0x6A, 0x0D, 0x91, 0x4C, 0x27, 0xB2}}},
        {&KoDbBlockXYParameterEntity::desc,
         kodb::msg::xyEntityType,
         {0x3C1E5A72, 0x2B9D, 0x4E41, {0x8F, 0x12, 0x6A, 0x0D, 0x91, 0x4C, 0x27, 0xB3}}},
        {&KoDbBlockPointParameterEntity::desc,
         kodb::msg::pointEntityType,
         {0x3C1E5A73, 0x2B9D, 0x4E41, {0x8F, 0x12, 0x6A, 0x0D, 0x91, 0x4C, 0x27, 0xB4}}},
        {&KoDbBlockBasepointParameterEntity::desc,
         kodb::msg::basepointEntityType,
         {0x3C1E5A74, 0x2B9D, 0x4E41, {0x8F, 0x12, 0x6A, 0x0D, 0x91, 0x4C, 0x27, 0xB5}}},
        {&KoDbBlockRotationParameterEntity::desc,
         kodb::msg::rotationEntityType,
         {0x3C1E5A75, 0x2B9D, 0x4E41, {0x8F, 0x12, 0x6A, 0x0D, 0x91, 0x4C, 0x27, 0xB6}}},
        {&KoDbBlockFlipParameterEntity::desc,
         kodb::msg::flipEntityType,
         {0x3C1E5A76, 0x2B9D, 0x4E41, {0x8F, 0x12, 0x6A, 0x0D, 0x91, 0x4C, 0x27, 0xB7}}},
        {&KoDbBlockAlignmentParameterEntity::desc,
         kodb::msg::alignmentEntityType,
         {0x3C1E5A77, 0x2B9D, 0x4E41, {0x8F, 0x12, 0x6A, 0x0D, 0x91, 0x4C, 0x27, 0xB8}}},
        {&KoDbBlockVisibilityParameterEntity::desc,
         kodb::msg::visibilityEntityType,
         {0x3C1E5A78, 0x2B9D, 0x4E41, {0x8F, 0x12, 0x6A, 0x0D, 0x91, 0x4C, 0x27, 0xB9}}},
        {&KoDbBlockLookupParameterEntity::desc,
         kodb::msg::lookupEntityType,
         {0x3C1E5A79, 0x2B9D, 0x4E41, {0x8F, 0x12, 0x6A, 0x0D, 0x91, 0x4C, 0x27, 0xBA}}},
    }};
    return kKinds;
}

// Compares the exact runtime class, so an object of a class derived from one of the ten finds no
// row, although the casts in listKind() would still accept it.
const ParameterEntityKind* kindOf(const KoDbBlockParameterEntity* entity)
{
    for (const ParameterEntityKind& kind : kinds())
        if (entity->isA() == kind.desc())
            return &kind;
    // No row is an ordinary outcome: type() turns it into an empty string and getClassID() into
    // eNotImplementedYet.
    return nullptr;
}

const char16_t* text(kodb::MessageId id)
{
    return kodb::messageText(id);
}

// The message serves as the format string, so its text must take three reals in the order x, y, z.
// Nothing checks this at compile time, and a translated message must keep to it as well.
void listPoint(kodb::MessageId format, const KoGePoint3d& point)
{
    (void)koutPrintf(text(format), point.x, point.y, point.z);
}

void listReal(kodb::MessageId format, double value)
{
    (void)koutPrintf(text(format), value);
}

// Passes the character pointer, since a string object cannot go through a printf style call. A
// temporary given by a getter lives until the call ends, so the pointer stays valid while it
// prints.
void listText(kodb::MessageId format, const KoString& value)
{
    (void)koutPrintf(text(format), value.kwszPtr());
}

// The value set prints itself. The caller chooses only the heading, such as distance or angle
// values; the labels of minimum, maximum and increment are the same for every set.
void listSet(const KoDbBlockParamValueSet& set, kodb::MessageId label)
{
    set.list(text(label), text(kodb::msg::entityListMinimum), text(kodb::msg::entityListMaximum),
             text(kodb::msg::entityListIncrement));
}

void listTwoPoints(const KoDbBlock2PtParameterEntity* entity)
{
    listPoint(kodb::msg::entityListBasePoint, entity->definitionBasePoint());
    listPoint(kodb::msg::entityListEndPoint, entity->definitionEndPoint());
}

// The first cast that succeeds decides. The kinds are siblings under the one-point and two-point
// classes, so none can catch an entity of another and the order of the branches is free. An entity
// that matches none prints nothing more.
void listKind(const KoDbBlockParameterEntity* entity)
{
    if (const auto* linear = KoDbBlockLinearParameterEntity::cast(entity)) {
        listText(kodb::msg::entityListDistanceName, linear->distanceName());
        listTwoPoints(linear);
        listReal(kodb::msg::entityListOffset, linear->offset());
        listReal(kodb::msg::entityListDistance, linear->definitionDistance());
        listReal(kodb::msg::entityListAngle, linear->definitionAngle());
        listSet(linear->valueSet(), kodb::msg::entityListDistanceValues);
    } else if (const auto* polar = KoDbBlockPolarParameterEntity::cast(entity)) {
        listText(kodb::msg::entityListDistanceName, polar->distanceName());
        listText(kodb::msg::entityListAngleName, polar->angleName());
        listTwoPoints(polar);
        listReal(kodb::msg::entityListOffset, polar->offset());
        listReal(kodb::msg::entityListDistance, polar->definitionDistance());
        listReal(kodb::msg::entityListAngle, polar->definitionAngle());
        // A polar entity has two independent sets, so each is printed under its own heading.
        listSet(polar->distanceValueSet(), kodb::msg::entityListDistanceValues);
        listSet(polar->angleValueSet(), kodb::msg::entityListAngleValues);
    } else if (const auto* xy = KoDbBlockXYParameterEntity::cast(entity)) {
        listText(kodb::msg::entityListHorizontalName, xy->horzName());
        listText(kodb::msg::entityListVerticalName, xy->vertName());
        listTwoPoints(xy);
        listReal(kodb::msg::entityListXOffset, xy->XOffset());
        listReal(kodb::msg::entityListYOffset, xy->YOffset());
        listReal(kodb::msg::entityListHorizontalDistance, xy->definitionHorzDistance());
        listReal(kodb::msg::entityListVerticalDistance, xy->definitionVertDistance());
        listSet(xy->xValueSet(), kodb::msg::entityListXValues);
        listSet(xy->yValueSet(), kodb::msg::entityListYValues);
    } else if (const auto* point = KoDbBlockPointParameterEntity::cast(entity)) {
        listText(kodb::msg::entityListPositionName, point->positionName());
        listPoint(kodb::msg::entityListBasePoint, point->definitionPoint());
        listPoint(kodb::msg::entityListLabelPoint, point->definitionLabelPoint());
    } else if (const auto* rotation = KoDbBlockRotationParameterEntity::cast(entity)) {
        listText(kodb::msg::entityListAngleName, rotation->angleName());
        listTwoPoints(rotation);
        // For a rotation, the distance between the definition points is the radius, so it is
        // printed under that label and not as a distance.
        listReal(kodb::msg::entityListRadius, rotation->definitionDistance());
        listReal(kodb::msg::entityListOffset, rotation->offset());
        listReal(kodb::msg::entityListBaseAngle, rotation->definitionBaseAngle());
        listReal(kodb::msg::entityListAngle, rotation->definitionDefaultAngle());
        listSet(rotation->valueSet(), kodb::msg::entityListAngleValues);
    } else if (const auto* flip = KoDbBlockFlipParameterEntity::cast(entity)) {
        listText(kodb::msg::entityListFlipLabel, flip->flipLabel());
        listText(kodb::msg::entityListBaseStateLabel, flip->baseStateLabel());
        listText(kodb::msg::entityListFlippedStateLabel, flip->flippedStateLabel());
        listTwoPoints(flip);
        listPoint(kodb::msg::entityListLabelPoint, flip->definitionLabelPoint());
        listReal(kodb::msg::entityListAngle, flip->definitionAngle());
    } else if (const auto* alignment = KoDbBlockAlignmentParameterEntity::cast(entity)) {
        // Only the base point and the angle are printed here; the end point shows itself through
        // the angle alone, so listTwoPoints() is not used.
        listPoint(kodb::msg::entityListBasePoint, alignment->definitionBasePoint());
        listReal(kodb::msg::entityListAngle, alignment->definitionAngle());
    } else if (const auto* visibility = KoDbBlockVisibilityParameterEntity::cast(entity)) {
        listText(kodb::msg::entityListVisibilityLabel, visibility->visibilityName());
        listPoint(kodb::msg::entityListBasePoint, visibility->definitionPoint());
    } else if (const auto* lookup = KoDbBlockLookupParameterEntity::cast(entity)) {
        listText(kodb::msg::entityListLookupLabel, lookup->lookupName());
        listPoint(kodb::msg::entityListBasePoint, lookup->definitionPoint());
    } else if (const auto* basepoint = KoDbBlockBasepointParameterEntity::cast(entity)) {
        listPoint(kodb::msg::entityListBasePoint, basepoint->definitionPoint());
    }
}

} // namespace

KoString KoDbBlockParameterEntity::type() const
{
    const ParameterEntityKind* kind = kindOf(this);
    return kind ? KoString(kodb::messageText(kind->type)) : KoString();
}

// On eNotImplementedYet the caller's identifier is left as it was. A null pointer is accepted,
// which lets a caller ask only whether the kind has an identifier.
Tarn::ErrorStatus KoDbBlockParameterEntity::getClassID(kodb::platform::Guid* classId) const
{
    const ParameterEntityKind* kind = kindOf(this);
    if (!kind)
        return Tarn::eNotImplementedYet;
    if (classId)
        *classId = kind->classId;
    return Tarn::eOk;
}

void KoDbBlockParameterEntity::list() const
{
    assertReadEnabled();
    KoDbBlockElementEntity::list();
    listText(kodb::msg::entityListType, type());
    // A base point has no name of its own to list.
    if (!KoDbBlockBasepointParameterEntity::cast(this))
        listText(kodb::msg::entityListName, name());
    // Comes last, so the common lines stand in the same order above the properties of every kind.
    listKind(this);
}
