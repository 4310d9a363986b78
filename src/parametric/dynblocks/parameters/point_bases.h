#pragma once

// What the one-point and two-point parameters share: their feeding connections, their grips and the opening of
// themselves for a change that the graph announces.

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/parametric/evaluation/eval_graph.h>

#include "parametric/dynblocks/parameters/parameter_imp.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace kodb::dynblocks {

bool sameName(const KoString& name, const char16_t* other);

/// Gives a parameter being made its element name and every copy of its point: current, updated and definition.
void placeOnePoint(KoDbBlock1PtParameter* parameter, const KoString& name, const KoGePoint3d& point);
/// The same for the base and the end point of a two-point parameter.
void placeTwoPoints(KoDbBlock2PtParameter* parameter, const KoString& name, const KoGePoint3d& base,
                    const KoGePoint3d& end);

/// A node may feed a parameter's connection when both have node ids, the name is given and the node has a real
/// connection of that name and type.
Tarn::ErrorStatus checkFeedingNode(const KoDbEvalExpr* parameter, std::uint32_t otherNodeId, const KoString& otherName,
                                   KoDbEvalVariant::Type type = KoDbEvalVariant::kReal);
/// The map is null for a connection that cannot be fed.
Tarn::ErrorStatus connectFeed(KoDbEvalExpr* parameter, KoDbConnectionMap* map, std::uint32_t otherNodeId,
                              const KoString& otherName);
bool feedAllowed(const KoDbEvalExpr* parameter, const KoDbConnectionMap* map, std::uint32_t otherNodeId,
                 const KoString& otherName);
Tarn::ErrorStatus disconnectFeed(KoDbEvalExpr* parameter, KoDbConnectionMap* map, std::uint32_t otherNodeId,
                                 const KoString& otherName);
/// What the first node of the map that has a live edge into the parameter delivers; none without one.
std::optional<double> deliveredValue(const KoDbEvalGraph* graph, const std::vector<KoDbEvalEdgeInfo>& incoming,
                                     const KoDbConnectionMap& map);
/// The edges into a node that are not suppressed, in place of what the list held; the listing's failure empties it.
Tarn::ErrorStatus liveIncomingEdges(const KoDbEvalGraph* graph, std::uint32_t nodeId,
                                    std::vector<KoDbEvalEdgeInfo>& edges);

/// Opens a grip of the parameter's graph; eGraphNodeNotFound for id 0, eInvalidInput for a null output.
Tarn::ErrorStatus openGrip(const KoDbEvalExpr* parameter, std::uint32_t gripId, KoDbBlockGrip** grip,
                           KoDb::OpenMode mode);
/// Sets the grip's updated and display location.
Tarn::ErrorStatus placeGrip(KoDbBlockGrip* grip, const KoGePoint3d& location);
/// Clears the id, removes the grip's node from the graph and erases the grip when that succeeded.
Tarn::ErrorStatus removeGripNode(KoDbEvalGraph* graph, std::uint32_t& gripId);

/// Where a grip of a two-point parameter sits, from the two points.
inline KoGePoint3d componentPlace(KoDbBlockParameter::ParameterComponent component, const KoGePoint3d& base,
                                  const KoGePoint3d& end)
{
    switch (component) {
    case KoDbBlockParameter::kEnd: return end;
    case KoDbBlockParameter::kBaseXEndY: return {base.x, end.y, 0.0};
    case KoDbBlockParameter::kEndXBaseY: return {end.x, base.y, 0.0};
    case KoDbBlockParameter::kBase: break;
    }
    return base;
}

/// Adds a grip for a component of a two-point parameter: the grip joins the graph, its "X" and "Y" inputs read the
/// two feeds of the component, handOver gives it its authoring entity, and the feeds take its displacements. The
/// grip is owned by the graph once added; a failure before that deletes it.
Tarn::ErrorStatus addTwoPointGrip(KoDbBlock2PtParameter* parameter, KoDbBlockParameter::ParameterComponent component,
                                  KoDbBlockGrip* grip, const std::function<Tarn::ErrorStatus(KoDbBlockGrip*)>& handOver,
                                  std::uint32_t& gripNodeId);
/// The same for the one grip of a one-point parameter, which feeds "UpdatedX" and "UpdatedY".
Tarn::ErrorStatus addOnePointGrip(KoDbBlock1PtParameter* parameter, KoDbBlockGrip* grip,
                                  const std::function<Tarn::ErrorStatus(KoDbBlockGrip*)>& handOver,
                                  std::uint32_t& gripNodeId);
/// The grip of a visibility or lookup parameter: it joins the graph with an edge into the parameter and reads
/// the parameter's "UpdatedX" and "UpdatedY"; the parameter takes nothing from it. Deleted on failure before it
/// joined the graph.
Tarn::ErrorStatus addStateGrip(KoDbBlock1PtParameter* parameter, KoDbBlockGrip* grip,
                               const std::function<Tarn::ErrorStatus(KoDbBlockGrip*)>& handOver,
                               std::uint32_t& gripNodeId);
/// Removes that grip from the graph; the slot keeps the grip when the graph refuses.
Tarn::ErrorStatus removeStateGrip(KoDbBlock1PtParameter* parameter, KoDbEvalGraph* graph,
                                  KoDbBlockParameter::ParameterComponent component);
/// The names of the two feeds that a component's grip drives.
std::pair<const char16_t*, const char16_t*> feedNamesOf(KoDbBlockParameter::ParameterComponent component);
/// Whether the context asks the parameters to keep the values they loaded.
bool loadingInstanceData(const KoDbEvalContext* context);

/// Fails with eInvalidInput unless the node is of the grip class: the only grips that may feed the parameter.
Tarn::ErrorStatus checkGripClass(const KoDbEvalExpr* parameter, std::uint32_t otherNodeId, const KoRxClass* gripClass);
/// The angle of the vector in the plane, turning about the normal from the vector to the x axis; 0 for a vector
/// shorter than 1e-10 in x and y.
double planeAngle(const KoGeVector3d& v, const KoGeVector3d& normal);
/// The descriptor of a real quantity restricted by a value set: its allowed values are the set's list with the
/// definition value among them, when the set uses a list.
KoDbBlkParamPropertyDescriptor quantityDescriptor(const KoString& name, const char16_t* connection,
                                                  const KoString& description, const KoDbBlockParamValueSet& set,
                                                  double definitionValue, bool readOnly, bool visible,
                                                  KoDbBlkParamPropertyDescriptor::UnitsType units);
/// The tool tip of a parameter with two described properties: both descriptions on two lines, or the one given.
/// Built into the cache when it is empty.
const KoString& twoLineToolTip(KoString& cache, const KoString& first, const KoString& second);
/// Marks a grip of the parameter that drives no action in the alert state, and clears the mark otherwise.
void auditIdleGrips(KoDbBlock2PtParameter* parameter,
                    std::initializer_list<KoDbBlockParameter::ParameterComponent> components);

/// One group of a kind's exchange section: a text, a real, or the marker before a value set read under its six
/// codes (flags, minimum, maximum, increment, count, value).
struct KindGroup
{
    std::int16_t code;
    std::uint32_t bit;
    KoString* text = nullptr;
    double* real = nullptr;
    KoDbBlockParamValueSet* set = nullptr;
    KoGePoint3d* point = nullptr;
    /// A node id filed as a 32-bit integer.
    std::uint32_t* nodeId = nullptr;
    std::array<std::int16_t, 6> setCodes{};
    /// Set on an angular set before it is read.
    bool angular = false;
};
/// Reads a kind's groups in any order until one of another code, which it gives back; a failed value-set read is
/// returned at once, a failing filer gives eInvalidResBuf. met has the bits of the groups read.
Tarn::ErrorStatus readKindSection(KoDbZtxFiler* filer, std::initializer_list<KindGroup> groups, std::uint32_t& met);
/// Writes a value set after its empty marker.
void writeValueSet(KoDbZtxFiler* filer, std::int16_t marker, const KoDbBlockParamValueSet& set,
                   const std::array<std::int16_t, 6>& codes);

/// Whether the instance data last loaded was written after (25, maintenance): false while its release is unknown.
bool instanceNewerThan(const KoDbBlockElement* element, std::uint32_t maintenance);
/// The turn about +z that stands for a turn of delta about the parameter's normal.
double turnAboutZ(double delta, const KoGeVector3d& normal);
/// The point turned about +z through the centre.
KoGePoint3d turnedAbout(const KoGePoint3d& point, double angle, const KoGePoint3d& center);

/// The reference's scale, refused when it is 0.
inline bool usableScale(double scale)
{
    return scale != 0.0;
}

/// Whether an object that the graph tells of a change may be changed: outside a database always, inside when it is
/// or can be opened for write.
inline bool openedForWrite(KoDbObject* object)
{
    return object->objectId().isNull() || object->isWriteEnabled() || object->upgradeOpen() == Tarn::eOk;
}

} // namespace kodb::dynblocks
