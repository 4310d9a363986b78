/*
 * Holds where a single-line text lies at one scale: the context data class adds one such placement
 * record to its annotation-scale base and passes that base the owner it is built with.
 */
#pragma once

#include <kodb/geometry/linear/point2d.h>
#include <kodb/text/entities/text_context_data.h>

#include "objects/scales/context_data_imp.h"

#include <cstdint>

/// The placement of a single-line text at one scale.
struct KoDbTextPlacement
{
    std::int16_t horizontalMode = 0;
    double rotation = 0.0;
    KoGePoint2d position;
    KoGePoint2d alignmentPoint;
};

class KoDbImpTextObjectContextData : public KoDbImpAnnotScaleObjectContextData
{
public:
    explicit KoDbImpTextObjectContextData(KoDbTextObjectContextData* owner) : KoDbImpAnnotScaleObjectContextData(owner)
    {}

    KoDbTextPlacement values;
};
