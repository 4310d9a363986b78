/*
 * Registers the vertex, face and edge data as runtime classes and gives them their defaulted
 * constructors.
 */
#include <kodb/graphics/interface/shell_data.h>

#include <kodb/runtime/classes/rx_registration.h>

KORX_CONS_DEFINE_MEMBERS(KoGiVertexData, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoGiFaceData, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoGiEdgeData, KoRxObject)

KoGiVertexData::KoGiVertexData() = default;
KoGiFaceData::KoGiFaceData() = default;
KoGiEdgeData::KoGiEdgeData() = default;
