// The grip kinds.

#include <kodb/parametric/dynblocks/block_grip.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "parametric/dynblocks/elements/graph_access.h"
#include "parametric/dynblocks/grips/grip_imp.h"

using kodb::dynblocks::initGrip;
using kodb::dynblocks::OpenedGraph;
using kodb::dynblocks::OpenedNode;

// Registers the eight grip kinds and gives each its constructors and accessors. A default
// constructor hands the base grip a state object of the kind's own class, and the constructor from
// a name and a location delegates to it before filling that object through initGrip. Accessors
// cast imp() to the same class without a check, so constructor and accessors must agree on it.
// Most state is a plain field there; the flip state is different, as it moves to an expression
// node while the grip has one in a graph.
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockXYGrip, KoDbBlockGrip, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKXYGRIP",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockLinearGrip, KoDbBlockGrip, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKLINEARGRIP",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockPolarGrip, KoDbBlockGrip, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKPOLARGRIP",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockRotationGrip, KoDbBlockGrip, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153,
                                           .ztxName = u"BLOCKROTATIONGRIP", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockFlipGrip, KoDbBlockGrip, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKFLIPGRIP",
                                           .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockAlignmentGrip, KoDbBlockGrip, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153,
                                           .ztxName = u"BLOCKALIGNMENTGRIP", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockVisibilityGrip, KoDbBlockGrip, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153,
                                           .ztxName = u"BLOCKVISIBILITYGRIP", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS_WITH_APP_CALLBACK(KoDbBlockLookupGrip, KoDbBlockGrip, .drawingVersion = KoDb::kZsf2007,
                                           .maintenanceVersion = 55, .proxyFlags = 1153, .ztxName = u"BLOCKLOOKUPGRIP",
                                           .appName = u"Plexibase Classes")

KoDbBlockXYGrip::KoDbBlockXYGrip() : KoDbBlockGrip(new KoDbImpBlockXYGrip(this)) {}

// Delegation runs first, so the state object exists when initGrip writes to it. The last argument
// is the insertion cycling flag and matches what the state class sets by itself; a change of one
// needs a change of the other.
KoDbBlockXYGrip::KoDbBlockXYGrip(const KoString& name, const KoGePoint3d& location) : KoDbBlockXYGrip()
{
    initGrip(this, name, location, true);
}

KoDbBlockXYGrip::~KoDbBlockXYGrip() = default;

// The state class turns insertion cycling on in its constructor, so a linear grip made without a
// name and location starts with it too.
KoDbBlockLinearGrip::KoDbBlockLinearGrip() : KoDbBlockGrip(new KoDbImpBlockLinearGrip(this)) {}

KoDbBlockLinearGrip::KoDbBlockLinearGrip(const KoString& name, const KoGePoint3d& location) : KoDbBlockLinearGrip()
{
    initGrip(this, name, location, true);
}

KoDbBlockLinearGrip::~KoDbBlockLinearGrip() = default;

// Returns a copy, the x axis until setOrientation is called. The static cast holds because the
// constructors create this state class.
KoGeVector3d KoDbBlockLinearGrip::orientation() const
{
    assertReadEnabled();
    return static_cast<const KoDbImpBlockLinearGrip*>(imp())->orientation;
}

// Stores the vector as given: it is not scaled to unit length, and a zero vector is accepted.
Tarn::ErrorStatus KoDbBlockLinearGrip::setOrientation(const KoGeVector3d& orientation)
{
    assertWriteEnabled();
    static_cast<KoDbImpBlockLinearGrip*>(imp())->orientation = orientation;
    return Tarn::eOk;
}

KoDbBlockPolarGrip::KoDbBlockPolarGrip() : KoDbBlockGrip(new KoDbImpBlockPolarGrip(this)) {}

KoDbBlockPolarGrip::KoDbBlockPolarGrip(const KoString& name, const KoGePoint3d& location) : KoDbBlockPolarGrip()
{
    initGrip(this, name, location, true);
}

KoDbBlockPolarGrip::~KoDbBlockPolarGrip() = default;

// The state class leaves insertion cycling off, as it does for the flip, visibility and lookup
// grips.
KoDbBlockRotationGrip::KoDbBlockRotationGrip() : KoDbBlockGrip(new KoDbImpBlockRotationGrip(this)) {}

KoDbBlockRotationGrip::KoDbBlockRotationGrip(const KoString& name, const KoGePoint3d& location)
    : KoDbBlockRotationGrip()
{
    initGrip(this, name, location, false);
}

KoDbBlockRotationGrip::~KoDbBlockRotationGrip() = default;

// Starts with flipNode 0, so the flip state is held in the grip itself, as 0, until an expression
// node is assigned.
KoDbBlockFlipGrip::KoDbBlockFlipGrip() : KoDbBlockGrip(new KoDbImpBlockFlipGrip(this)) {}

KoDbBlockFlipGrip::KoDbBlockFlipGrip(const KoString& name, const KoGePoint3d& location) : KoDbBlockFlipGrip()
{
    initGrip(this, name, location, false);
}

KoDbBlockFlipGrip::~KoDbBlockFlipGrip() = default;

// In a graph the flip state is the 16-bit value of the flip expression; outside one it is stored.
std::uint32_t KoDbBlockFlipGrip::flipState() const
{
    assertReadEnabled();
    const auto* imp = static_cast<const KoDbImpBlockFlipGrip*>(this->imp());
    // Node id 0 marks a grip without a flip expression; the stored field is then the answer.
    if (imp->flipNode == 0)
        return imp->flipState;
    // The node is declared after the graph and so is released before it.
    OpenedGraph graph;
    OpenedNode node;
    // The node is opened only if the graph was. A failure of either reads as 0, which a caller
    // cannot tell from a grip that is not flipped.
    if (graph.open(this, KoDb::kForRead) != Tarn::eOk ||
        node.open(graph.get(), imp->flipNode, KoDb::kForRead) != Tarn::eOk)
        return 0;
    const auto* expression = node.as<KoDbEvalExpr>();
    // A node that is no expression leaves a default variant, and a value of another type than the
    // 16-bit integer reads as 0.
    const KoDbEvalVariant value = expression ? expression->value() : KoDbEvalVariant();
    return value.type() == KoDbEvalVariant::kInt16 ? static_cast<std::uint32_t>(value.int16()) : 0;
}

// Writes to the one place that flipState reads: the stored field without a flip node, the
// expression with one. The stored field is not updated while the expression carries the state.
Tarn::ErrorStatus KoDbBlockFlipGrip::setFlipState(std::uint32_t state)
{
    assertWriteEnabled();
    auto* imp = static_cast<KoDbImpBlockFlipGrip*>(this->imp());
    if (imp->flipNode == 0) {
        imp->flipState = state;
        return Tarn::eOk;
    }
    OpenedGraph graph;
    // Reading is enough for the graph, since only the node inside it is changed.
    Tarn::ErrorStatus status = graph.open(this, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    OpenedNode node;
    status = node.open(graph.get(), imp->flipNode, KoDb::kForWrite);
    if (status != Tarn::eOk)
        return status;
    // Stricter than flipState, which accepts any KoDbEvalExpr: setting needs a grip expression,
    // and another node returns eWrongObjectType with nothing written.
    auto* expression = node.as<KoDbBlockGripExpr>();
    if (!expression)
        return Tarn::eWrongObjectType;
    // Narrowed to 16 bits because flipState accepts only an expression value of that type.
    expression->setValue(static_cast<std::int16_t>(state));
    return Tarn::eOk;
}

// A field apart from the flip state: setFlipState does not change it, and reading it opens no
// graph.
std::uint32_t KoDbBlockFlipGrip::updatedFlipState() const
{
    assertReadEnabled();
    return static_cast<const KoDbImpBlockFlipGrip*>(imp())->updatedFlipState;
}

Tarn::ErrorStatus KoDbBlockFlipGrip::setUpdatedFlipState(std::uint32_t state)
{
    assertWriteEnabled();
    // Only 0 and 1 are accepted. A state of 2 returns eInvalidInput, and the earlier value stays.
    if (state > 1)
        return Tarn::eInvalidInput;
    static_cast<KoDbImpBlockFlipGrip*>(imp())->updatedFlipState = state;
    return Tarn::eOk;
}

KoGeVector3d KoDbBlockFlipGrip::orientation() const
{
    assertReadEnabled();
    return static_cast<const KoDbImpBlockFlipGrip*>(imp())->orientation;
}

// Replaces the direction only; flipState, updatedFlipState and instanceFlip stay as they are.
Tarn::ErrorStatus KoDbBlockFlipGrip::setOrientation(const KoGeVector3d& orientation)
{
    assertWriteEnabled();
    static_cast<KoDbImpBlockFlipGrip*>(imp())->orientation = orientation;
    return Tarn::eOk;
}

KoDbBlockAlignmentGrip::KoDbBlockAlignmentGrip() : KoDbBlockGrip(new KoDbImpBlockAlignmentGrip(this)) {}

// Passes true, in line with KoDbImpBlockAlignmentGrip, which turns insertion cycling on in its
// constructor body.
KoDbBlockAlignmentGrip::KoDbBlockAlignmentGrip(const KoString& name, const KoGePoint3d& location)
    : KoDbBlockAlignmentGrip()
{
    initGrip(this, name, location, true);
}

KoDbBlockAlignmentGrip::~KoDbBlockAlignmentGrip() = default;

KoGeVector3d KoDbBlockAlignmentGrip::orientation() const
{
    assertReadEnabled();
    return static_cast<const KoDbImpBlockAlignmentGrip*>(imp())->orientation;
}

// Takes any vector unchanged, zero included, and leaves instanceAlignment alone.
Tarn::ErrorStatus KoDbBlockAlignmentGrip::setOrientation(const KoGeVector3d& orientation)
{
    assertWriteEnabled();
    static_cast<KoDbImpBlockAlignmentGrip*>(imp())->orientation = orientation;
    return Tarn::eOk;
}

KoDbBlockVisibilityGrip::KoDbBlockVisibilityGrip() : KoDbBlockGrip(new KoDbImpBlockVisibilityGrip(this)) {}

// Passes false, the value the state class starts with; the grip adds no fields of its own to the
// base state.
KoDbBlockVisibilityGrip::KoDbBlockVisibilityGrip(const KoString& name, const KoGePoint3d& location)
    : KoDbBlockVisibilityGrip()
{
    initGrip(this, name, location, false);
}

KoDbBlockVisibilityGrip::~KoDbBlockVisibilityGrip() = default;

KoDbBlockLookupGrip::KoDbBlockLookupGrip() : KoDbBlockGrip(new KoDbImpBlockLookupGrip(this)) {}

// As for the visibility grip, only the base state is filled. The lookup values are not among the
// state kept here.
KoDbBlockLookupGrip::KoDbBlockLookupGrip(const KoString& name, const KoGePoint3d& location) : KoDbBlockLookupGrip()
{
    initGrip(this, name, location, false);
}

KoDbBlockLookupGrip::~KoDbBlockLookupGrip() = default;
