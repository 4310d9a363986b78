// Wrappers of modeler entries that do more than pass their arguments on.

#include <kodb/foundation/basics/darray.h>

#include "entities/modeler_base/modeler_calls.h"
#include "solids/modeler/modeler_wrappers.h"

#include <vector>

namespace kodb {
namespace {

// The functions below store and look up the display marks under this one name, so marks already on
// bodies are found only while it stays the same.
constexpr const char* kCleanDisplay = "clean_display";

} // namespace

// The region graph takes the curvature at both ends of each of its edges with this.
Tarn::ErrorStatus modelerEvalCurveCurvature(ENTITY* curve, double param, double curvature[3])
{
    if (!curvature)
        return Tarn::eGeneralModelingFailure;
    return modelerEvalCurveCurvatureEntry(curve, param, curvature);
}

void* modelerCreateSubentMap()
{
    // The status of the entry is dropped, so the preset null is what tells the caller of a
    // failure.
    void* map = nullptr;
    (void)modelerNewIndexMap(map);
    return map;
}

void* modelerBuildSubentMap(BODY* body)
{
    void* map = nullptr;
    (void)modelerBuildSubentMapEntry(body, map);
    return map;
}

Tarn::ErrorStatus modelerResetSubentMap(void* map)
{
    return modelerInvalidateIndexMap(map);
}

Tarn::ErrorStatus modelerReleaseSubentMap(void*& map)
{
    const Tarn::ErrorStatus status = modelerDeleteIndexMap(map);
    // The handle is cleared after a failure too, so that a caller cannot release or use the same
    // map twice.
    map = nullptr;
    return status;
}

Tarn::ErrorStatus modelerClearDisplayCache(void* cache)
{
    return modelerDisplayCacheChanged(cache, false);
}

Tarn::ErrorStatus modelerReleaseDisplayCache(void*& cache)
{
    const Tarn::ErrorStatus status = modelerDeleteDisplayCache(cache);
    cache = nullptr;
    return status;
}

Tarn::ErrorStatus modelerDrawBody(BODY* body, KoGiWorldDraw* draw, const KoCmEntityColor& color,
                                  const KoDbObjectId& material, void* displayCache, void* subentMap, std::int32_t mode,
                                  KoDbDatabase* database)
{
    const bool drawn = modelerDrawBodyEntry(body, draw, color, material, displayCache, subentMap, 0, mode, 1, database);
    return drawn ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

Tarn::ErrorStatus modelerDrawSilhouettes(BODY* body, KoGiViewportDraw* draw, const KoCmEntityColor& color,
                                         void* displayCache, std::int32_t mode, KoDbDatabase* database)
{
    const bool drawn =
        modelerViewportDraw(reinterpret_cast<ENTITY*>(body), draw, color, displayCache, 0, mode, 0, database);
    return drawn ? Tarn::eOk : Tarn::eGeneralModelingFailure;
}

// The display bookkeeping of the history nodes keeps its marks on faces and edges with these.
std::int32_t getCleanDisplayValues(ENTITY* entity, KoArray<std::int32_t>& values)
{
    // Emptied before the entry is asked, so that marks of an entity asked about earlier cannot
    // pass for this one's.
    values.removeAll();
    return modelerGetNamedValues(entity, kCleanDisplay, values);
}

Tarn::ErrorStatus addCleanDisplayValue(ENTITY* entity, std::int32_t value)
{
    return modelerAddNamedValue(entity, kCleanDisplay, value);
}

Tarn::ErrorStatus setCleanDisplayValues(ENTITY* entity, const KoArray<std::int32_t>& values)
{
    (void)modelerRemoveNamedValues(entity, kCleanDisplay); // 0 also when there were none
    // The old marks are gone by now, and a failure leaves the list half applied: with 4, 7 and 9,
    // a failure at 7 leaves the entity with 4 alone.
    for (int i = 0; i < values.length(); ++i)
        if (const Tarn::ErrorStatus status = addCleanDisplayValue(entity, values[i]); status != Tarn::eOk)
            return status;
    return Tarn::eOk;
}

void clearCleanDisplayValues(ENTITY* body)
{
    (void)modelerRemoveNamedValuesFromBody(body, kCleanDisplay); // how many parts carried marks
}

void findCleanDisplayEntities(ENTITY* body, Darray& entities, KoArray<std::int32_t>& values,
                              KoArray<std::int32_t>& counts)
{
    modelerFindNamedValues(body, kCleanDisplay, entities, values, counts);
}

// Works in two passes: every part is checked and gathered first, and the modeler is asked once for
// all the faces, so a wrong part in the middle of the list leaves the body as it was.
Tarn::ErrorStatus modelerRemoveEntities(BODY* body, Darray& parts)
{
    std::vector<FACE*> faces;
    for (std::int32_t i = 0; i < parts.length(); ++i) {
        // The list holds untyped pointers, so its elements must have been stored as ENTITY
        // pointers for this cast to hold.
        auto* part = static_cast<ENTITY*>(parts[i]);
        if (!body || !part || !isFace(part))
            return Tarn::eGeneralModelingFailure;
        faces.push_back(reinterpret_cast<FACE*>(part));
    }
    // An empty list is a failure as well. With the test in the loop this means that a null body
    // fails for any list.
    if (faces.empty())
        return Tarn::eGeneralModelingFailure;
    // The body itself is not passed on; the faces alone tell the modeler what to work on.
    return modelerRemoveFaces(static_cast<std::int32_t>(faces.size()), faces.data());
}

} // namespace kodb
