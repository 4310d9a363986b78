#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/array.h>

class Darray;
class KoCmColor;
class KoDbObjectId;

/// Told by the modeler, while it blends, of each body that a blend changed: the body before and after it (one body,
/// changed in place, in this modeler).
class KoDbShBlendCallback
{
public:
    virtual ~KoDbShBlendCallback() = default;
    virtual Tarn::ErrorStatus blended(BODY* first, BODY* second) = 0;
};

namespace kodb::history {

/// Rounds the edges, each with its own radius and setbacks, on the body that owns the first edge. The faces the
/// rounds make show the own colour and material; every other face keeps the look it had, the operand's where it had
/// none of its own. blended is true when a connected set of edges was blended. eInvalidInput when the first edge
/// has no body; eFailedToSetEdgeRounds, eFailedToSetVertexRounds, eNoConnectedBlendSet or eFailedToBlend when a step
/// fails, with the marks of every edge taken off.
Tarn::ErrorStatus filletBlend(Darray& edges, const KoArray<double>& radii, const KoArray<double>& startSetbacks,
                              const KoArray<double>& endSetbacks, const KoCmColor& operandColor,
                              const KoCmColor& ownColor, const KoDbObjectId& operandMaterial,
                              const KoDbObjectId& ownMaterial, bool& blended, KoDbShBlendCallback* callback = nullptr);

/// Chamfers the edges by the two distances, the base distance measured on the first face, on the body that owns
/// that face; as for fillets otherwise, with eFailedToSetEdgeChamfers for edges that cannot be chamfered and
/// eNoConnectedBlendSet for a connected set that the modeler cannot blend.
Tarn::ErrorStatus chamferBlend(Darray& edges, Darray& faces, double baseDistance, double otherDistance,
                               const KoCmColor& operandColor, const KoCmColor& ownColor,
                               const KoDbObjectId& operandMaterial, const KoDbObjectId& ownMaterial, bool& blended,
                               KoDbShBlendCallback* callback = nullptr);

} // namespace kodb::history
