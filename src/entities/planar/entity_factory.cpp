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

} // namespace

// TODO(solids/entities): the lofted, revolved and swept surfaces make their embedded profile and path entities here
// before they read them.
Tarn::ErrorStatus newEntityOfObjectType(std::int32_t objectType, KoDbEntity*& entity)
{
    entity = nullptr;
    KoDbEntity* made = nullptr;
    switch (objectType) {
    case 16: made = make<KoDb3dPolyline>(); break;
    case 17: made = make<KoDbArc>(); break;
    case 18: made = make<KoDbCircle>(); break;
    case 19: made = make<KoDbLine>(); break;
    case 27: made = make<KoDbPoint>(); break;
    case 28: made = make<KoDbFace>(); break;
    case 31: made = make<KoDbSolid>(); break;
    case 32: made = make<KoDbTrace>(); break;
    case 35: made = make<KoDbEllipse>(); break;
    case 36: made = make<KoDbSpline>(); break;
    case 40: made = make<KoDbRay>(); break;
    case 41: made = make<KoDbXline>(); break;
    case 77: made = make<KoDbPolyline>(); break;
    case 501: made = make<KoDbHelix>(); break;
    default: return Tarn::eInvalidInput;
    }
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

// TODO(tables/entity): the table's entity pool (nextMappedObjectId) keeps its lists of scratch entities by these kinds
// and makes a missing entity from entityClassOfKind.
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
