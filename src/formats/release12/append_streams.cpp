/*
 * Places the entities of a release 12 drawing in the database and tracks the open block and
 * complex entity. A run goes begin, append for each entity, end; append gives the entity its
 * handle, then addEntity or addSubEntity places it, depending on whether mScan.currentComplex
 * holds an owner. The normal stream refuses an entity that does not fit that owner. The recovery
 * stream feeds the kinds to a state machine, and a rule table turns a refused input into a dropped
 * entity or made-up ones. The transitions must be on the engine before that machine runs.
 */
#include "formats/release12/append_streams.h"

#include "formats/release12/messages.h"

#include "database/core/database_imp.h"
#include "runtime/host/fatal.h"

#include <kodb/blocks/records/block_markers.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/meshes/mesh_vertices.h>
#include <kodb/entities/meshes/polyface_mesh.h>
#include <kodb/entities/meshes/polygon_mesh.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/entities/polylines/polyline3d.h>
#include <kodb/entities/polylines/vertex.h>
#include <kodb/runtime/classes/rx_class.h>

#include <array>
#include <cstring>
#include <string_view>

namespace kodb::release12 {

namespace {

// The first three are states of the machine: outside a block, waiting for a block's start, and
// finished. The fourth is an input, which end() feeds when no more entities come.
constexpr std::int32_t kTopLevel = 0;
constexpr std::int32_t kBlockExpected = 12;
constexpr std::int32_t kEnd = 13;
constexpr std::int32_t kEndInput = 28;

bool isNullHandle(const std::uint8_t* bytes)
{
    for (int i = 0; i < 8; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// The first byte is the highest, so bytes that end in 01 A3 give 0x1A3.
std::uint64_t handleValue(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Compares the exact class name, so a derived class does not match; a null entity matches nothing.
bool isA(const KoDbEntity* entity, const char16_t* name)
{
    return entity && std::u16string_view(entity->isA()->name()) == name;
}

// One repair rule: in the state, the refused input leads to the new state by the action.
struct RepairRule
{
    std::int32_t input;
    std::int32_t state;
    // The state once the arriving entity has been taken in too, not just the made-up ones.
    std::int32_t newState;
    std::int32_t action;
};

std::vector<RepairRule> makeRepairRules()
{
    std::vector<RepairRule> rules;
    // A row holds the state, the new state and the action, in that order; the input is shared by
    // the rows of one call.
    auto add = [&](std::int32_t input, std::initializer_list<std::array<std::int32_t, 3>> rows) {
        for (const auto& row : rows)
            rules.push_back({input, row[0], row[1], row[2]});
    };
    // An ordinary entity closes whatever sequence is open. States 1, 2 and 3 are a polyline with
    // no, one, and two or more vertices, and 5, 6 and 7 are the same inside a block. In state 2,
    // input 1 runs action 2, which adds one vertex and a sequence end, and the machine goes on in
    // state 0.
    for (std::int32_t input : {1, 2, 3, 4, 7, 8, 9, 10, 11, 14, 16, 22, 23, 24, 25})
        add(input, {{1, 0, 1},
                    {2, 0, 2},
                    {3, 0, 3},
                    {5, 4, 1},
                    {6, 4, 2},
                    {7, 4, 3},
                    {8, 0, 3},
                    {9, 0, 3},
                    {10, 4, 3},
                    {11, 4, 3},
                    {12, 4, 4}});
    // A block start where none is expected is dropped and the state stays as it was.
    for (std::int32_t state = 0; state <= 11; ++state)
        rules.push_back({12, state, state, 6});
    // An end of block outside a block is dropped. Inside one, the open polyline or insert is
    // completed first, and the arriving end then closes the block.
    add(13, {{0, 0, 6},
             {1, 1, 6},
             {2, 2, 6},
             {3, 3, 6},
             {5, 13, 1},
             {6, 13, 2},
             {7, 13, 3},
             {8, 8, 6},
             {9, 9, 6},
             {10, 13, 3},
             {11, 13, 3}});
    // An insert with attributes closes the open sequence and opens its own, so the new state is 8,
    // or 10 inside a block.
    add(15, {{1, 8, 1},
             {2, 8, 2},
             {3, 8, 3},
             {5, 10, 1},
             {6, 10, 2},
             {7, 10, 3},
             {8, 8, 3},
             {9, 8, 3},
             {10, 10, 3},
             {11, 10, 3},
             {12, 10, 4}});
    add(17, {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {5, 4, 1}, {6, 4, 2}, {7, 4, 3}, {12, 4, 4}});
    // A sequence end with nothing open is dropped. One that comes too early is kept: the rule
    // makes up just the missing vertices, and the arriving entity itself closes the polyline.
    add(18, {{0, 0, 6}, {1, 0, 8}, {2, 0, 9}, {4, 4, 6}, {5, 4, 8}, {6, 4, 9}, {12, 4, 6}});
    add(20, {{1, 1, 1},
             {2, 1, 2},
             {3, 1, 3},
             {5, 5, 1},
             {6, 5, 2},
             {7, 5, 3},
             {8, 1, 3},
             {9, 1, 3},
             {10, 5, 3},
             {11, 5, 3},
             {12, 5, 4}});
    // A vertex without a polyline gets a header made to suit its class. The new state is 2 or 6
    // because the vertex already counts as the first one.
    add(21, {{0, 2, 10}, {4, 6, 10}, {8, 2, 11}, {9, 2, 11}, {10, 6, 11}, {11, 6, 11}, {12, 6, 10}});
    // The end of input has no arriving entity, so none of these rows uses actions 10 or 11, which
    // need a vertex to choose the header by.
    add(28, {{1, 13, 1},
             {2, 13, 2},
             {3, 13, 3},
             {4, 13, 5},
             {5, 13, 1},
             {6, 13, 2},
             {7, 13, 3},
             {8, 13, 3},
             {9, 13, 3},
             {10, 13, 3},
             {11, 13, 3},
             {12, 13, 7}});
    return rules;
}

const RepairRule* findRule(std::int32_t input, std::int32_t state)
{
    // Built on the first call and shared by later ones. An input and state pair occurs once in the
    // table, so the order of the rows does not matter.
    static const std::vector<RepairRule> rules = makeRepairRules();
    for (const RepairRule& rule : rules)
        if (rule.input == input && rule.state == state)
            return &rule;
    return nullptr;
}

} // namespace

void defineEntityTransitions(fsmEngine& engine)
{
    // Every input that a state does not take leads to that state's error.
    for (std::int32_t state = 0; state < 14; ++state)
        for (std::int32_t input = 1; input < 29; ++input)
            (void)engine.defTransition(state, input, fsmEngine::marked(state));
    auto define = [&](std::int32_t state, std::initializer_list<std::array<std::int32_t, 2>> pairs) {
        for (const auto& pair : pairs)
            (void)engine.defTransition(state, pair[0], pair[1]);
    };
    // These definitions replace the error targets set above, so they must come after that loop.
    // States 0 and 4 take the same simple entities, outside and inside a block.
    for (std::int32_t input = 1; input <= 11; ++input) {
        define(0, {{input, 0}});
        define(4, {{input, 4}});
    }
    define(
        0,
        {{14, 0}, {15, 8}, {16, 0}, {19, 0}, {20, 1}, {22, 0}, {23, 0}, {24, 0}, {25, 0}, {26, 0}, {27, 0}, {28, 13}});
    define(1, {{21, 2}});
    // A polyline needs two vertices before its sequence end is legal: inputs 20, 21, 21, 18 lead
    // from 0 through 1, 2 and 3 back to 0, while 18 in state 2 is refused.
    define(2, {{21, 3}});
    define(3, {{18, 0}, {21, 3}});
    define(4, {{13, 13}, {14, 4}, {15, 10}, {16, 4}, {20, 5}, {22, 4}, {23, 4}, {24, 4}, {25, 4}});
    define(5, {{21, 6}});
    define(6, {{21, 7}});
    define(7, {{18, 4}, {21, 7}});
    // An insert has no such minimum, so its sequence end may follow at once.
    define(8, {{17, 9}, {18, 0}});
    define(9, {{17, 9}, {18, 0}});
    define(10, {{17, 11}, {18, 4}});
    define(11, {{17, 11}, {18, 4}});
    define(12, {{12, 4}});
    define(13, {{28, 13}});
}

AppendR12StreamBase::AppendR12StreamBase(R12ReadContext& context) : mContext(context)
{
    mScan.database = context.database;
    mScan.keepValues = true;
}

Tarn::ErrorStatus AppendR12StreamBase::addToDatabase(KoDbEntity* entity, const std::uint8_t* oldHandle, bool keepOld)
{
    KoDbStub* stub = nullptr;
    std::uint8_t bytes[8] = {};
    // The file's handle is used just when the caller wants it kept and it is not zero; otherwise a
    // new one is asked for.
    const bool own = keepOld && oldHandle && !isNullHandle(oldHandle);
    if (own)
        std::memcpy(bytes, oldHandle, 8);
    Tarn::ErrorStatus status = kodb::space::addNewEntity(mScan, stub, bytes, !own, entity);
    // A handle that is already taken does not lose the entity: it is added again under a new
    // handle.
    if (own && status == Tarn::eHandleInUse)
        status = kodb::space::addNewEntity(mScan, stub, bytes, true, entity);
    if (status == Tarn::eOk && own) {
        // The seed stays above every handle the file gave.
        const std::uint64_t value = handleValue(bytes);
        // A seed of 0x20 and a file handle of 0x2F move the seed to 0x30; a handle below the seed
        // leaves it alone.
        if (mContext.database->handseed().value() <= value)
            (void)mContext.database->setHandseed(KoDbHandle(value + 1));
    }
    return status;
}

Tarn::ErrorStatus AppendR12StreamBase::addEntity(KoDbEntity* entity, bool doClose, std::int16_t kind, bool follows)
{
    if (kind == kVertexKind || kind == kSequenceEndKind || kind == kAttributeKind)
        return Tarn::eIllegalEntityType;
    // Entities from append already have an id here, while made-up ones do not and are added now
    // with a new handle.
    Tarn::ErrorStatus status = entity->objectId().isNull() ? addToDatabase(entity, nullptr, false) : Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    if (kind == kBlockKind)
        mBegunBlock = true;
    // The block is cleared after the end entity has been added, so that the end still goes in with
    // the block current.
    if (kind == kEndBlockKind) {
        mEndedBlock = true;
        mScan.currentBlock.setNull();
    }
    // A polyline becomes the owner in any case, an insert just when its record says that entities
    // follow.
    const bool owner = kind == kPolylineKind || (kind == kInsertKind && follows);
    if (owner) {
        mScan.currentComplex = entity->objectId();
        mOwnerKind = kind;
        // The owner is opened again for each sub-entity that arrives.
        return entity->close();
    }
    return doClose ? entity->close() : Tarn::eOk;
}

Tarn::ErrorStatus AppendR12StreamBase::addSubEntity(KoDbEntity* entity, bool doClose, std::int16_t kind)
{
    // The sequence end suits both kinds of owner; otherwise a polyline takes vertices and an
    // insert takes attributes.
    if (kind != kSequenceEndKind &&
        ((mOwnerKind == kPolylineKind && kind != kVertexKind) || (mOwnerKind == kInsertKind && kind != kAttributeKind)))
        return Tarn::eIllegalEntityType;
    Tarn::ErrorStatus status = entity->objectId().isNull() ? addToDatabase(entity, nullptr, false) : Tarn::eOk;
    if (status != Tarn::eOk)
        return status;
    // Clearing the owner sends the next entity to top level, so this waits until the sequence end
    // has been added.
    if (kind == kSequenceEndKind) {
        mScan.currentComplex.setNull();
        mOwnerKind = 0;
    }
    return doClose ? entity->close() : Tarn::eOk;
}

Tarn::ErrorStatus AppendR12StreamNormal::begin(KoDbObjectId blockRecord, bool blockExpected)
{
    // A new block may not start while the last one is unfinished or a complex entity still waits
    // for its sequence end.
    if (blockExpected && (!mScan.currentBlock.isNull() || hasOpenOwner()))
        return Tarn::eZsfNeedsRecovery;
    mScan.currentBlock = blockRecord;
    mEndedBlock = false;
    mBegunBlock = false;
    return Tarn::eOk;
}

Tarn::ErrorStatus AppendR12StreamNormal::append(KoDbEntity* entity, bool doClose, const erstruc& record)
{
    if (!entity)
        return Tarn::eNullObjectPointer;
    const std::int16_t kind = static_cast<std::int16_t>(std::abs(record.kind()));
    const bool sub = hasOpenOwner();
    if (!sub && (kind == kVertexKind || kind == kSequenceEndKind || kind == kAttributeKind))
        return Tarn::eIllegalEntityType;
    // Tested before the entity is added, so that a refused one leaves the database unchanged;
    // addSubEntity tests again for its other callers.
    if (sub && kind != kSequenceEndKind &&
        ((mOwnerKind == kPolylineKind && kind != kVertexKind) || (mOwnerKind == kInsertKind && kind != kAttributeKind)))
        return Tarn::eIllegalEntityType;
    const Tarn::ErrorStatus added = addToDatabase(entity, record.handle, mContext.hasHandles);
    if (added != Tarn::eOk)
        return added;
    return sub ? addSubEntity(entity, doClose, kind) : addEntity(entity, doClose, kind, record.entitiesFollow);
}

Tarn::ErrorStatus AppendR12StreamNormal::end()
{
    // On this failure the current block stays set, and a later begin for a block is refused too.
    if (hasOpenOwner())
        return Tarn::eZsfNeedsRecovery;
    mScan.currentBlock.setNull();
    return Tarn::eOk;
}

// The machine runs on the context's engine, which must hold the transitions of
// defineEntityTransitions by the time entities arrive.
AppendR12StreamRecovery::AppendR12StreamRecovery(R12ReadContext& context)
    : AppendR12StreamNormal(context), mMachine(context.engine)
{}

Tarn::ErrorStatus AppendR12StreamRecovery::begin(KoDbObjectId blockRecord, bool blockExpected)
{
    // Unlike the normal stream, this one forgets an owner or block left open by the run before
    // instead of refusing.
    mScan.currentBlock = blockRecord;
    mScan.currentComplex.setNull();
    mOwnerKind = 0;
    mEndedBlock = false;
    mBegunBlock = false;
    (void)mMachine.initialState(blockExpected ? kBlockExpected : kTopLevel);
    return Tarn::eOk;
}

KoDbHandle AppendR12StreamRecovery::assignHandle(const std::uint8_t* oldHandle)
{
    KoDbImpDatabase* database = KoDbImpDatabase::of(mContext.database);
    if (mContext.hasHandles && oldHandle && !isNullHandle(oldHandle)) {
        const KoDbHandle old(handleValue(oldHandle));
        KoDbObjectId taken;
        const bool inUse = mContext.database->getKoDbObjectId(taken, false, old) == Tarn::eOk;
        // A free handle at or above the seed is not kept either: with a seed of 0x50, 0x4F stays
        // and 0x60 is renumbered with a message.
        if (!inUse && old.value() < mContext.database->handseed().value())
            return old;
        const KoDbHandle made = database->issueKoDbHandle();
        char16_t oldText[17];
        char16_t newText[17];
        old.getIntoAsciiBuffer(oldText);
        made.getIntoAsciiBuffer(newText);
        kodb::printMessage(kodb::msg::r12HandleRenumbered, oldText, newText);
        return made;
    }
    return database->issueKoDbHandle();
}

Tarn::ErrorStatus AppendR12StreamRecovery::append(KoDbEntity* entity, bool doClose, const erstruc& record)
{
    if (!entity)
        return Tarn::eNullObjectPointer;
    const std::int16_t kind = static_cast<std::int16_t>(std::abs(record.kind()));
    const fsmInputTcode input(kind, kind == kInsertKind && record.entitiesFollow ? 1 : 0);
    // The state is saved before the change, since the repair rules are keyed by it and not by the
    // error state that follows.
    const std::int32_t before = mMachine.currentState().state();
    if (!mMachine.stateChange(input))
        return Tarn::eZsfNotRecoverable;
    const std::int32_t now = mMachine.currentState().state();
    std::int16_t placedKind = kind;
    if (fsmEngine::isMarked(now)) {
        // An attribute whose owner the repair closed is placed as its definition would be, at top level.
        if (kind == kAttributeKind)
            placedKind = kodb::legacy::kAttributeDefinitionKind;
        // The repair runs before the arriving entity is added, so that made-up vertices, ends and
        // headers precede it.
        const Tarn::ErrorStatus repaired = repairTransition(input.input(), before, entity);
        // The entity is deleted here and the call still succeeds, so reading goes on with the next
        // record.
        if (repaired == Tarn::eDeleteEntity) {
            delete entity;
            return Tarn::eOk;
        }
        if (repaired != Tarn::eOk)
            return repaired;
    }
    std::uint8_t bytes[8];
    const KoDbHandle handle = assignHandle(record.handle);
    // Spreads the handle over the bytes from the highest down, the order that handleValue reads.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(handle.value() >> (56 - 8 * i));
    KoDbStub* stub = nullptr;
    Tarn::ErrorStatus status = kodb::space::addNewEntity(mScan, stub, bytes, false, entity);
    if (status == Tarn::eHandleInUse)
        status = kodb::space::addNewEntity(mScan, stub, bytes, true, entity);
    if (status != Tarn::eOk)
        return status;
    if (mContext.database->handseed().value() <= handle.value())
        (void)mContext.database->setHandseed(KoDbHandle(handle.value() + 1));
    // The owner is asked for after the repair, which may have opened or closed one. A lone vertex
    // finds its made-up header here and goes under it.
    return hasOpenOwner() ? addSubEntity(entity, doClose, placedKind)
                          : addEntity(entity, doClose, placedKind, record.entitiesFollow);
}

Tarn::ErrorStatus AppendR12StreamRecovery::end()
{
    // An error state still standing here means that an earlier repair failed, so nothing more is
    // mended.
    if (fsmEngine::isMarked(mMachine.currentState().state()))
        return Tarn::eZsfNotRecoverable;
    const std::int32_t before = mMachine.currentState().state();
    if (!mMachine.stateChange(kEndInput))
        return Tarn::eZsfNotRecoverable;
    // An unfinished sequence or block leads to an error state instead of the end, and the rule for
    // the end of input completes it.
    if (mMachine.currentState().state() != kEnd) {
        const Tarn::ErrorStatus repaired = repairTransition(kEndInput, before, nullptr);
        if (repaired != Tarn::eOk)
            return repaired;
    }
    mScan.currentBlock.setNull();
    return Tarn::eOk;
}

Tarn::ErrorStatus AppendR12StreamRecovery::repairTransition(std::int32_t input, std::int32_t state,
                                                            KoDbEntity* incoming)
{
    const RepairRule* rule = findRule(input, state);
    if (!rule)
        return Tarn::eZsfNotRecoverable;
    return runRepairAction(rule->newState, rule->action, incoming);
}

KoDbEntity* AppendR12StreamRecovery::newVertexForOwner()
{
    // The owner is opened for reading, which is why addEntity closes an owner as soon as it is
    // placed.
    KoDbObjectPointer<KoDbEntity> owner(openOwner(), KoDb::kForRead);
    const KoDbEntity* entity = owner.status() == Tarn::eOk ? owner.object() : nullptr;
    if (isA(entity, u"KoDb2dPolyline"))
        return new KoDb2dVertex;
    if (isA(entity, u"KoDb3dPolyline"))
        return new KoDb3dPolylineVertex;
    if (isA(entity, u"KoDbPolyFaceMesh"))
        return new KoDbPolyFaceMeshVertex;
    if (isA(entity, u"KoDbPolygonMesh"))
        return new KoDbPolygonMeshVertex;
    // With no polyline open there is no vertex to make, and insertMadeUp turns the null into a
    // failure.
    return nullptr;
}

KoDbEntity* AppendR12StreamRecovery::newHeaderForVertex(const KoDbEntity* vertex)
{
    if (isA(vertex, u"KoDb2dVertex"))
        return new KoDb2dPolyline;
    if (isA(vertex, u"KoDb3dPolylineVertex"))
        return new KoDb3dPolyline;
    if (isA(vertex, u"KoDbPolyFaceMeshVertex"))
        return new KoDbPolyFaceMesh;
    if (isA(vertex, u"KoDbPolygonMeshVertex"))
        return new KoDbPolygonMesh;
    return nullptr;
}

Tarn::ErrorStatus AppendR12StreamRecovery::insertMadeUp(KoDbEntity* entity, std::int16_t kind)
{
    if (!entity)
        return Tarn::eZsfNotRecoverable;
    entity->setDatabaseDefaults(mContext.database);
    const Tarn::ErrorStatus status = kind == kVertexKind || kind == kSequenceEndKind
                                         ? addSubEntity(entity, true, kind)
                                         : addEntity(entity, true, kind, false);
    // Once the entity has an id it belongs to the database, so it is deleted here just when adding
    // it failed.
    if (status != Tarn::eOk && entity->objectId().isNull())
        delete entity;
    return status;
}

Tarn::ErrorStatus AppendR12StreamRecovery::runRepairAction(std::int32_t newState, std::int32_t action,
                                                           KoDbEntity* incoming)
{
    // The drop makes nothing up; it puts the machine into the rule's state and tells append to
    // delete the entity.
    if (action == 6)
        return mMachine.initialState(newState) ? Tarn::eDeleteEntity : Tarn::eZsfNotRecoverable;
    Tarn::ErrorStatus status = Tarn::eOk;
    // The helpers share the status, so after one failure the later steps of an action do nothing.
    auto vertices = [&](int n) {
        for (int i = 0; i < n && status == Tarn::eOk; ++i)
            status = insertMadeUp(newVertexForOwner(), kVertexKind);
    };
    auto sequenceEnd = [&] {
        if (status == Tarn::eOk)
            status = insertMadeUp(new KoDbSequenceEnd, kSequenceEndKind);
    };
    auto header = [&] {
        if (status == Tarn::eOk)
            status = insertMadeUp(newHeaderForVertex(incoming), kPolylineKind);
    };
    switch (action) {
    case 1:
        vertices(2);
        sequenceEnd();
        break;
    case 2:
        vertices(1);
        sequenceEnd();
        break;
    case 3: sequenceEnd(); break;
    case 4: status = insertMadeUp(new KoDbBlockBegin, kBlockKind); break;
    case 5: status = insertMadeUp(new KoDbBlockEnd, kEndBlockKind); break;
    // Nothing came where a block was expected, so an empty one is made from its start and end.
    case 7:
        status = insertMadeUp(new KoDbBlockBegin, kBlockKind);
        if (status == Tarn::eOk)
            status = insertMadeUp(new KoDbBlockEnd, kEndBlockKind);
        break;
    case 8: vertices(2); break;
    case 9: vertices(1); break;
    case 10: header(); break;
    // The old sequence must end first: that clears the owner, and the new header can then be
    // placed at top level.
    case 11:
        sequenceEnd();
        header();
        break;
    default: return Tarn::eZsfNotRecoverable;
    }
    if (status != Tarn::eOk)
        return status;
    // The machine leaves its error state just when everything was inserted; after a failure it
    // stays there and end() refuses.
    return mMachine.initialState(newState) ? Tarn::eOk : Tarn::eZsfNotRecoverable;
}

} // namespace kodb::release12
