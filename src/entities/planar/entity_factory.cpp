// New entities by the object types of binary drawings, and the kinds of the entity recycling lists.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/splines/helix.h>
#include <kodb/entities/splines/spline.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "entities/planar/entity_factory.h"
#include "runtime/classes/class_table.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace kodb {
namespace {

template <typename Entity>
KoDbEntity* make()
{
    return new (std::nothrow) Entity;
}

struct Kind
{
    std::int32_t code;
    const char16_t* className;
};

constexpr Kind kKinds[] = {{1, u"KoDbMText"}, {2, u"KoDbBlockReference"}, {4, u"KoDbSolid"}, {8, u"KoDbLine"}};

// The entities made here by their object type numbers: those of the class lists, and the helix, which has a number
// of its own for this factory alone.
constexpr std::int32_t kHelixObjectType = 501;

struct Made
{
    KoRxClass* (*entityClass)();
    KoDbEntity* (*make)();
    std::int32_t objectType; // 0: the number that the class lists give the class
};

constexpr Made kMade[] = {
    {&KoDb3dPolyline::desc, &make<KoDb3dPolyline>, 0},
    {&KoDbArc::desc, &make<KoDbArc>, 0},
    {&KoDbCircle::desc, &make<KoDbCircle>, 0},
    {&KoDbLine::desc, &make<KoDbLine>, 0},
    {&KoDbPoint::desc, &make<KoDbPoint>, 0},
    {&KoDbFace::desc, &make<KoDbFace>, 0},
    {&KoDbSolid::desc, &make<KoDbSolid>, 0},
    {&KoDbTrace::desc, &make<KoDbTrace>, 0},
    {&KoDbEllipse::desc, &make<KoDbEllipse>, 0},
    {&KoDbSpline::desc, &make<KoDbSpline>, 0},
    {&KoDbRay::desc, &make<KoDbRay>, 0},
    {&KoDbXline::desc, &make<KoDbXline>, 0},
    {&KoDbPolyline::desc, &make<KoDbPolyline>, 0},
    {&KoDbHelix::desc, &make<KoDbHelix>, kHelixObjectType},
};

} // namespace

// The entities that history nodes and surfaces keep embedded are made here before they are read.
Tarn::ErrorStatus newEntityOfObjectType(std::int32_t objectType, KoDbEntity*& entity)
{
    entity = nullptr;
    const auto madeHere = std::find_if(std::begin(kMade), std::end(kMade), [objectType](const Made& m) {
        return m.objectType ? m.objectType == objectType : objectTypeOf(m.entityClass()) == objectType;
    });
    if (objectType <= 0 || madeHere == std::end(kMade))
        return Tarn::eInvalidInput;
    KoDbEntity* made = madeHere->make();
    // An entity that could not be made is a failure, never an empty success.
    if (!made)
        return Tarn::eOutOfMemory;
    entity = made;
    return Tarn::eOk;
}

KoRxClass* entityClassOfKind(std::int32_t kind)
{
    KoRxDictionary* classes = korxSysClasses();
    if (!classes)
        return nullptr;
    for (const Kind& k : kKinds)
        if (k.code == kind)
            return KoRxClass::cast(classes->getAt(k.className));
    return nullptr;
}

// The table's entity pool keeps its lists of scratch entities by these kinds and makes a missing entity from
// entityClassOfKind.
std::int32_t entityKindOfClass(const KoRxClass* entityClass)
{
    if (!entityClass)
        return 0;
    for (const Kind& k : kKinds)
        if (entityClassOfKind(k.code) == entityClass)
            return k.code;
    return 0;
}

} // namespace kodb
