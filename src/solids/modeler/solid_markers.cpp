/*
 * Answers questions about the graphics markers of solids and converts between markers and
 * sub-entity indices. The work is forwarded to the modeler's calls and no state is kept here; the
 * one function with logic of its own is the conversion from marker to index, which has to pick the
 * call that fits the marker's type.
 */
#include <kodb/database/entities/subent_path.h>
#include <kodb/solids/modeler/solid_markers.h>

#include "entities/modeler_base/modeler_calls.h"

bool gsMarkerIsFromSilhouette(std::int64_t marker)
{
    return kodb::modelerGsMarkerIsFromSilhouette(marker) != 0;
}

std::uint32_t gsMarkerBrandFromSilhouette(std::int64_t marker)
{
    return kodb::modelerGsMarkerBrandFromSilhouette(marker);
}

bool isValidSolidGsMarker(std::int64_t marker)
{
    return kodb::modelerIsGsMarker(marker) != 0;
}

bool isSolidFaceGsMarker(std::int64_t marker)
{
    return kodb::modelerGsMarkerType(marker) == KoDb::kSubentFace;
}

bool isSolidEdgeGsMarker(std::int64_t marker)
{
    return kodb::modelerGsMarkerType(marker) == KoDb::kSubentEdge;
}

std::uint64_t gsMarkerToSolidIndex(std::int64_t marker)
{
    if (!kodb::modelerIsGsMarker(marker))
        return 0;
    std::int32_t index = 0;
    switch (kodb::modelerGsMarkerType(marker)) {
    case KoDb::kSubentFace: index = kodb::modelerGsMarkerFaceIndex(marker); break;
    case KoDb::kSubentEdge: index = kodb::modelerGsMarkerEdgeIndex(marker); break;
    case KoDb::kSubentVertex: index = kodb::modelerGsMarkerVertexIndex(marker); break;
    default: return 0;
    }
    // Index 0 means "none" to the caller. Without the test, a signed -1 would turn into
    // 18446744073709551615 in the cast.
    return index > 0 ? static_cast<std::uint64_t>(index) : 0;
}

std::int64_t edgeSolidIndexToGsMarker(std::uint64_t index)
{
    return kodb::modelerEdgeIndexToGsMarker(static_cast<std::int32_t>(index), 0);
}

std::int64_t faceSolidIndexToGsMarker(std::uint64_t index)
{
    return kodb::modelerFaceIndexToGsMarker(static_cast<std::int32_t>(index), 0);
}
