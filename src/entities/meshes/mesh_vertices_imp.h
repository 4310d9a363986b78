#pragma once

#include <kodb/entities/meshes/mesh_vertices.h>

#include "entities/polylines/old_style/polyline2d_imp.h"

#include <array>
#include <cstdint>

/// The four vertex numbers of a face record. Its flags in files are the face record's mark alone.
class KoDbImpFaceRecord : public KoDbImpVertex
{
public:
    static constexpr std::uint8_t kMark = 128;

    explicit KoDbImpFaceRecord(KoDbFaceRecord* face) : KoDbImpVertex(face) {}

    std::uint8_t vertexFlagBits() const override { return kMark; }
    std::uint8_t vertexFlags() const override { return kMark; }
    /// The block that holds the face record's mesh; null outside a drawing or when the mesh cannot be reached.
    KoDbObjectId ownerBlockId() const override;

    std::array<std::int16_t, 4> numbers{0, 0, 0, 0};

    /// The corners before the first 0.
    int cornerCount() const;
    /// Clears every number after the first 0, as a record read from a file must be.
    void clearAfterFirstZero();
};
