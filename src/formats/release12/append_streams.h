#pragma once

// Where the entities of a release 12 drawing go as they are read: the stream gives each its handle, adds it to
// the database, puts it into the space or block being filled or under the complex entity whose sub-entities are
// arriving. The recovery stream also runs every entity through a machine of the sequences that are legal and
// repairs the others.

#include "formats/release12/read_context.h"

#include "blocks/records/entity_lists/scan_placement.h"
#include "database/legacy/legacy_kinds.h"

#include <kodb/foundation/basics/state_machine.h>

class KoDbEntity;

namespace kodb::release12 {

// The entity kinds of the old records that the streams tell apart.
using kodb::legacy::kAttributeKind;
using kodb::legacy::kDimensionKind;
using kodb::legacy::kInsertKind;
using kodb::legacy::kLineKind;
using kodb::legacy::kPolylineKind;
using kodb::legacy::kSequenceEndKind;
using kodb::legacy::kTextKind;
using kodb::legacy::kVertexKind;
using kodb::legacy::kViewportKind;
inline constexpr std::int16_t kBlockKind = kodb::legacy::kBlockBeginKind;
inline constexpr std::int16_t kEndBlockKind = kodb::legacy::kBlockEndKind;

class AppendR12StreamBase
{
public:
    explicit AppendR12StreamBase(R12ReadContext& context);
    virtual ~AppendR12StreamBase() = default;
    AppendR12StreamBase(const AppendR12StreamBase&) = delete;
    AppendR12StreamBase& operator=(const AppendR12StreamBase&) = delete;

    /// Starts a space (no BLOCK expected) or a block definition (BLOCK expected).
    virtual Tarn::ErrorStatus begin(KoDbObjectId blockRecord, bool blockExpected) = 0;
    /// Takes an entity made from its record: gives it a handle, adds it and places it. With doClose the stream
    /// closes it once placed.
    virtual Tarn::ErrorStatus append(KoDbEntity* entity, bool doClose, const erstruc& record) = 0;
    virtual Tarn::ErrorStatus end() = 0;

    /// Places an entity that has an id at top level, or under the open owner.
    Tarn::ErrorStatus addEntity(KoDbEntity* entity, bool doClose, std::int16_t kind, bool follows);
    Tarn::ErrorStatus addSubEntity(KoDbEntity* entity, bool doClose, std::int16_t kind);

    bool hasOpenOwner() const { return !mScan.currentComplex.isNull(); }
    KoDbObjectId openOwner() const { return mScan.currentComplex; }
    bool endedBlock() const { return mEndedBlock; }
    bool begunBlock() const { return mBegunBlock; }

protected:
    /// Adds an entity to the database at the record's handle, or at a new one when it has none or its own is in
    /// use.
    Tarn::ErrorStatus addToDatabase(KoDbEntity* entity, const std::uint8_t* oldHandle, bool keepOld);

    R12ReadContext& mContext;
    kodb::space::ScanContext mScan;
    std::int16_t mOwnerKind = 0;
    bool mEndedBlock = false;
    bool mBegunBlock = false;
};

class AppendR12StreamNormal : public AppendR12StreamBase
{
public:
    using AppendR12StreamBase::AppendR12StreamBase;
    Tarn::ErrorStatus begin(KoDbObjectId blockRecord, bool blockExpected) override;
    Tarn::ErrorStatus append(KoDbEntity* entity, bool doClose, const erstruc& record) override;
    Tarn::ErrorStatus end() override;
};

class AppendR12StreamRecovery : public AppendR12StreamNormal
{
public:
    explicit AppendR12StreamRecovery(R12ReadContext& context);
    Tarn::ErrorStatus begin(KoDbObjectId blockRecord, bool blockExpected) override;
    Tarn::ErrorStatus append(KoDbEntity* entity, bool doClose, const erstruc& record) override;
    Tarn::ErrorStatus end() override;
    /// The handle the entity keeps: its own when it is free and below the seed, else a new one (with a message).
    KoDbHandle assignHandle(const std::uint8_t* oldHandle);

    fsm& machine() { return mMachine; }
    /// Inserts what the repair rule of a refused input asks for and moves the machine on: eOk, eDeleteEntity when
    /// the arriving entity is to be dropped, eZsfNotRecoverable when no rule fits.
    Tarn::ErrorStatus repairTransition(std::int32_t input, std::int32_t state, KoDbEntity* incoming);

private:
    Tarn::ErrorStatus runRepairAction(std::int32_t newState, std::int32_t action, KoDbEntity* incoming);
    Tarn::ErrorStatus insertMadeUp(KoDbEntity* entity, std::int16_t kind);
    /// The class of a vertex that the open polyline takes, or of the header that an arriving vertex needs.
    KoDbEntity* newVertexForOwner();
    KoDbEntity* newHeaderForVertex(const KoDbEntity* vertex);

    fsm mMachine;
    const char16_t* mLastVertexClass = nullptr;
};

/// Defines the transitions of the machine of legal entity sequences on the engine.
void defineEntityTransitions(fsmEngine& engine);

} // namespace kodb::release12
