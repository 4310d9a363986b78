#pragma once

#include <kodb/entities/planar/face.h>

#include "database/entities/entity_imp.h"

/// The fields of a 3D face: its vertices in world coordinates and the invisible-edge bits (bit i for edge i).
class KoDbImpFace : public KoDbImpEntity
{
public:
    explicit KoDbImpFace(KoDbFace* face) : KoDbImpEntity(face) {}

    KoGePoint3d vertices[4];
    std::uint16_t invisibleEdges = 0;

    bool edgeVisible(int edge) const { return (invisibleEdges & (1u << edge)) == 0; }
    /// 22 for a face itself, 26 for an object of a class derived from it.
    std::int16_t tcode() const;
    /// Listings head a face with its own localized name rather than its class name.
    const char16_t* entityTypeName() const override;
};
