#pragma once

#include <kodb/entities/modeler_base/modeler.h>

/// A body read as a graph of its edges, as the modeler's graph entries take it: each wire of the body is a chain of
/// edges joined at the vertices they share. The body stays its holder's.
struct BodyGraphRep
{
    BODY* body = nullptr;
};
