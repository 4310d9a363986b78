#pragma once

#include <kodb/geometry/linear/matrix3d.h>

#include <cstdint>
#include <memory>

class KoGiMapper;

namespace kodb {

/// An entity's material mapper as its optional data and recorded graphics keep it: plain values, with a flag for
/// an entity that gives no mapper. A record without a mapper holds the values of the default mapper.
struct MapperRecord
{
    std::uint8_t noMapper = 1;
    std::uint32_t projection = 2;
    std::uint32_t uTiling = 1;
    std::uint32_t vTiling = 1;
    std::uint32_t autoTransform = 1;
    KoGeMatrix3d transform;
    /// The mapper last handed to sub-entity traits, which point at it while drawing goes on.
    mutable std::shared_ptr<KoGiMapper> handed;
};

/// The record of a mapper, and the mapper of a record, value by value; the record's flag says it has a mapper.
MapperRecord mapperToRecord(const KoGiMapper& mapper);
void recordToMapper(const MapperRecord& record, KoGiMapper& mapper);

} // namespace kodb
