#pragma once

// The state of the nodes made from profiles, and what their evaluation and filing share.

#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/array.h>

#include "solids/entities/sweeps/sweep_options_imp.h"
#include "solids/history/history_imp.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

class KoDbEntity;

/// The profile, the path (none for an extrusion), the direction and the options of an extrusion or a sweep.
class KoDbImpShSweepBase : public KoDbImpShPrimitive
{
public:
    using KoDbImpShPrimitive::KoDbImpShPrimitive;
    ~KoDbImpShSweepBase() override;

    KoDbEntity* profile = nullptr;
    KoDbEntity* path = nullptr;
    KoGeVector3d direction;
    KoDbImpSweepOptions options;
};

/// The two kinds differ only in how they file their marker, list themselves and move their grips.
class KoDbImpShExtrusion : public KoDbImpShSweepBase
{
public:
    using KoDbImpShSweepBase::KoDbImpShSweepBase;
};

class KoDbImpShSweep : public KoDbImpShSweepBase
{
public:
    using KoDbImpShSweepBase::KoDbImpShSweepBase;
};

class KoDbImpShRevolve : public KoDbImpShPrimitive
{
public:
    using KoDbImpShPrimitive::KoDbImpShPrimitive;
    ~KoDbImpShRevolve() override;

    KoDbEntity* profile = nullptr;
    KoGePoint3d axisPoint;
    KoGeVector3d axisDirection;
    double revolveAngle = 0.0;
    double startAngle = 0.0;
    KoDbImpRevolveOptions options;
};

class KoDbImpShLoft : public KoDbImpShPrimitive
{
public:
    using KoDbImpShPrimitive::KoDbImpShPrimitive;
    ~KoDbImpShLoft() override;

    KoArray<KoDbEntity*> crossSections{0, 8};
    KoArray<KoDbEntity*> guides{0, 8};
    KoDbEntity* path = nullptr;
    KoDbImpLoftOptions options;
};

namespace kodb::history {

/// The context key that tells an evaluation it serves a grip edit; its value points to whether the node lies in a
/// database (one that does not is built the short way: no checks, no names).
inline constexpr const char16_t* kGripEditKey = u"SolidHistoryGripEditOperation";
/// The change of the sweep options' align angle that the builder turns the profile by.
inline constexpr const char16_t* kAlignAngleKey = u"SolidHistoryEvalSweepAlignAngle";

/// Deletes what the slot holds unless it is the entity, and holds the entity.
void replaceEntity(KoDbEntity*& slot, KoDbEntity* entity);
/// A clone of an entity, or null.
KoDbEntity* cloneEntity(const KoDbEntity* entity);
/// The private copy a node keeps of an entity it is given: the first entity the profile conversion makes of it,
/// else a clone; owned by the node. Null for null.
KoDbEntity* privateCopy(const KoDbEntity* entity, const KoDbObject& owner);
/// Whether the transform is the identity, element by element within 1e-7.
bool isIdentityTransform(const KoGeMatrix3d& transform);

/// The modeler's "merge" option switched off while a node builds its body, so that the faces the build makes stay
/// the ones its naming counts, and set back as it was when the build is over.
class MergeSwitchedOff
{
public:
    MergeSwitchedOff();
    ~MergeSwitchedOff();
    MergeSwitchedOff(const MergeSwitchedOff&) = delete;
    MergeSwitchedOff& operator=(const MergeSwitchedOff&) = delete;

private:
    std::int32_t mMerge = 1;
    bool mKept = false;
};
/// Whether a node that holds a body named for its step has nothing to do: the manager finds names on the body.
bool bodyIsCurrent(const KoDbShPrimitive& node);
/// Name a body that profiles made for the node's step, from the wires of those profiles: eOk doing nothing
/// without a step, eNullObjectPointer without a persistent sub-entity manager. A sweep is open when it has no cap
/// faces; a revolve of a full turn has no end faces.
Tarn::ErrorStatus nameExtrudedBody(KoDbShPrimitive& node, BODY* body, ENTITY* profileWire);
Tarn::ErrorStatus nameSweptBody(KoDbShPrimitive& node, BODY* body, ENTITY* profileWire, ENTITY* pathWire);
Tarn::ErrorStatus nameRevolvedBody(KoDbShPrimitive& node, BODY* body, ENTITY* profileWire, bool fullTurn);
Tarn::ErrorStatus nameLoftedBody(KoDbShPrimitive& node, BODY* body, const std::vector<ENTITY*>& wires, bool closed,
                                 bool ruled);
/// Evaluates the node once more with a fresh body, keeping the one it had: kept on success, put back on failure.
/// The context holds the cancel flag (false) and any pairs the caller adds.
Tarn::ErrorStatus evaluateAgain(KoDbShPrimitive& node, KoDbEvalContext& context);

/// Reads a node's groups to the end of its object: take gives each item to the node, which tells whether it was
/// its own; the first item that is not is handed to the options' reader (given back to the filer first), and an
/// item that neither takes is given back and ends the read. A failure of take ends it with that status.
template <typename Take, typename ReadOptions>
Tarn::ErrorStatus readNodeGroups(KoDbZtxFiler* filer, Take&& take, ReadOptions&& readOptions)
{
    bool optionsTried = false;
    for (;;) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            return Tarn::eOk;
        bool known = false;
        if (const Tarn::ErrorStatus status = take(item, known); status != Tarn::eOk)
            return status;
        if (known) {
            optionsTried = false;
            continue;
        }
        (void)filer->pushBackItem();
        if (optionsTried)
            return Tarn::eOk;
        if (const Tarn::ErrorStatus status = readOptions(); status != Tarn::eOk)
            return status;
        optionsTried = true;
    }
}

} // namespace kodb::history
