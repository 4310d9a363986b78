// The library's functions for the entries of the solid modeler, made from the table of entries.

#include <kodb/database/entities/subent_path.h>
#include <kodb/foundation/basics/darray.h>
#include <kodb/geometry/curves/curve3d.h>
#include <kodb/geometry/linear/matrix3d.h>

#include "entities/curves/curve/curve_intersection_list.h"
#include "entities/modeler_base/modeler_calls.h"

namespace kodb {
namespace {

constexpr Tarn::ErrorStatus kFailure = Tarn::eGeneralModelingFailure;

template <typename Function>
Function entryOf(std::int32_t number, const char* name)
{
    return reinterpret_cast<Function>(modelerEntry(number, name));
}

} // namespace

#define KODB_MODELER_ENTRY(number, name, result, missing, parameters, arguments) \
    result name parameters                                                       \
    {                                                                            \
        const auto entry = entryOf<result(*) parameters>(number, #name);         \
        return entry ? entry arguments : missing;                                \
    }
#define KODB_MODELER_MAKER(number, name, parameters, arguments, out)                \
    Tarn::ErrorStatus name parameters                                               \
    {                                                                               \
        out = nullptr;                                                              \
        const auto entry = entryOf<Tarn::ErrorStatus(*) parameters>(number, #name); \
        return entry ? entry arguments : kFailure;                                  \
    }
#define KODB_MODELER_PROCEDURE(number, name, parameters, arguments)        \
    void name parameters                                                   \
    {                                                                      \
        if (const auto entry = entryOf<void(*) parameters>(number, #name)) \
            entry arguments;                                               \
    }
#include "entities/modeler_base/modeler_entries.inc"
#undef KODB_MODELER_ENTRY
#undef KODB_MODELER_MAKER
#undef KODB_MODELER_PROCEDURE

double modelerResabs()
{
    return modelerResabsEntry();
}

KoDbSubentId modelerNextSubent(void* map, std::uint32_t type)
{
    KoDbSubentId id;
    modelerNextSubentEntry(map, type, id);
    return id;
}

// The wire test of profiles and paths switches the modeler's logging off while it intersects the wire's edges with
// each other, and on again when it is done.
void modelerLogging(std::int32_t level)
{
    modelerLoggingEntry(level);
}

// In geometry mode the "entity" is a curve of the geometry library, which copies itself.
Tarn::ErrorStatus modelerCopyEntity(ENTITY* entity, ENTITY*& copy, bool modeler)
{
    if (modeler)
        return modelerCopyEntityEntry(entity, copy);
    copy = nullptr;
    if (!entity)
        return Tarn::eOk;
    copy = reinterpret_cast<ENTITY*>(reinterpret_cast<const KoGeCurve3d*>(entity)->copy());
    return copy ? Tarn::eOk : kFailure;
}

} // namespace kodb
