#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/operations/composition/composition_manager.h>

#include "operations/composition/class_filtered_reactor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KoDbAnnotationScale;
class KoDbBlockReference;
class KoDbObjectContext;
class KoDbObjectContextCollection;
class KoDbObjectContextPE;
class KoGeVector3d;
class KoDbDatabase;
class KoDbEntity;
class KoDbLayerStateManager;
class KoDbLayerTableRecord;
class KoRxClass;

/// The viewport index of a decomposition layer: a position in the reactor's viewport list, or one of these.
inline constexpr std::int32_t kAllViewports = -1;
inline constexpr std::int32_t kModelSpaceOnly = -2;

namespace kodb::anno {

/// What an entity's class rewrites of it for releases that lack it (see convertForOlderReleases).
enum class OlderForm : std::uint8_t { kNone, kAttribute, kMText, kDimension };
OlderForm olderFormOf(const KoRxClass* objectClass);

/// The older forms of the last few classes asked: a pass over a drawing meets a handful of classes in turn, and
/// works out each one's form once.
class OlderForms
{
public:
    OlderForm of(const KoRxClass* objectClass)
    {
        for (const auto& [known, form] : mKnown)
            if (known == objectClass && known)
                return form;
        const OlderForm form = olderFormOf(objectClass);
        mKnown[mNext] = {objectClass, form};
        mNext = (mNext + 1) % mKnown.size();
        return form;
    }

private:
    std::array<std::pair<const KoRxClass*, OlderForm>, 8> mKnown{};
    std::size_t mNext = 0;
};

} // namespace kodb::anno

/// What the annotation-scale composition reactor keeps between its calls: the viewports of the drawing being
/// written and the scales they show, whether it made layers, and the lists that a read fills.
struct KoDbImpAnnoScaleCompositionReactor
{
    KoDbCompositionReactor* owner = nullptr;
    KoArray<KoDbObjectId> reblockingList;
    KoArray<KoDbObjectId> viewports;
    std::map<std::int64_t, std::vector<std::int32_t>> scaleViewports;
    bool layersCreated = false;
    std::u16string layerNamePrefix;
    KoArray<KoDbObjectId> keptLayers;
    /// Entities bound for a re-blocking block, moved there once the recomposition of objects is over.
    std::vector<std::pair<KoDbObjectId, KoDbObjectId>> pendingMoves;
    /// The older forms of the classes that the object pass offers, learnt again by each pass; only passes, which go
    /// one after the other under the composition manager's pass lock, touch them.
    kodb::anno::OlderForms olderForms;

    // Decomposition layers and layer states.
    Tarn::ErrorStatus getOrCreateDecompositionLayer(KoDbObjectId sourceLayerId, const KoDbAnnotationScale* scale,
                                                    KoDbDatabase* database, KoDbObjectId& layerId,
                                                    std::int32_t viewportIndex);
    Tarn::ErrorStatus freezeInViewports(KoDbObjectId layerId, KoDbObjectId scaleId, std::int32_t viewportIndex,
                                        KoDbDatabase* database);
    Tarn::ErrorStatus savePerScaleLayerState(KoDbDatabase* database);
};

/// Turns annotative objects into plain per-scale copies before a drawing is written, and back after a read.
class KoDbAnnoScaleCompositionReactor : public kodb::ClassFilteredCompositionReactor
{
    KORX_DECLARE_MEMBERS(KoDbAnnoScaleCompositionReactor);

public:
    KoDbAnnoScaleCompositionReactor();
    ~KoDbAnnoScaleCompositionReactor() override;

    Tarn::ErrorStatus beginDecompose(KoDbDatabase* database, KoDbRecompositionSet& set,
                                     KoArray<KoDbObjectId>& pendingRefresh) override;
    Tarn::ErrorStatus endDecompose(KoDbDatabase* database, KoDbRecompositionSet& set,
                                   KoArray<KoDbObjectId>& pendingRefresh) override;
    Tarn::ErrorStatus decomposeObject(KoDbDatabase* database, KoDbObject* object, KoDbRecompositionSet& set,
                                      KoArray<KoDbObjectId>& pendingRefresh) override;
    Tarn::ErrorStatus beginRecompose(KoDbDatabase* database, KoDbRecompositionSet& set) override;
    Tarn::ErrorStatus endRecompose(KoDbDatabase* database, KoDbRecompositionSet& set) override;
    Tarn::ErrorStatus recomposeObject(KoDbDatabase* database, KoDbObject* object, KoDbRecompositionSet& set) override;
    /// Entities of a class with an annotative protocol extension.
    bool decomposesClass(KoRxClass* objectClass) const override;

    KoDbImpAnnoScaleCompositionReactor* imp() const { return mImp; }

private:
    Tarn::ErrorStatus recomposeReference(KoDbDatabase* database, KoDbBlockReference* reference,
                                         KoDbRecompositionSet& set);
    Tarn::ErrorStatus reblock(KoDbDatabase* database, KoDbEntity* entity, const KoDbAnnotationScale& scale,
                              KoDbObjectId sourceId);
    Tarn::ErrorStatus recomposeOnLayers(KoDbDatabase* database, const std::vector<KoDbObjectId>& onLayers,
                                        KoDbRecompositionSet& set);
    // The annotative attributes of a reference to a block that is not annotative: one copy of the reference per
    // scale, and back.
    Tarn::ErrorStatus decomposeAttributes(KoDbDatabase* database, KoDbBlockReference* reference,
                                          KoDbRecompositionSet& set);
    Tarn::ErrorStatus recomposeAttributes(KoDbDatabase* database, KoDbBlockReference* reference,
                                          KoDbRecompositionSet& set);

    KoDbImpAnnoScaleCompositionReactor* mImp;
};

namespace kodb::anno {

/// The registered application of the decomposition marks.
inline constexpr const char16_t* kDecomposition = u"TarnAnnotativeDecomposition";
inline constexpr const char16_t* kAttdefDecomposition = u"TarnAnnotativeAttdefDecomposition";
inline constexpr const char16_t* kMTextDecomposition = u"TarnAnnotativeMTextDecomposition";
inline constexpr const char16_t* kTableDecomposition = u"TarnAnnotativeTableDecomposition";
inline constexpr const char16_t* kNonAnnoHatchDecomposition = u"TarnNonAnnoHatchDecomposition";
inline constexpr const char16_t* kAttributeDecomposition = u"TarnAnnotativeAttributeDecomposition";
inline constexpr const char16_t* kScaleInfoKey = u"QSDK_XREC_ANNO_SCALE_INFO";
inline constexpr const char16_t* kBlockInfoKey = u"QSDK_XREC_RECOMP_BTR_INFO";
inline constexpr const char16_t* kAnnotationScales = u"KODB_ANNOTATIONSCALES";
/// Every layer state that decomposition saves carries all these mask bits.
inline constexpr std::uint32_t kDecompositionStateMask = 0x203FF;

inline constexpr const char16_t* kMAttdefInAnnoBlockDecomposition = u"TarnMAttdefInAnnoBlockDecomposition";
inline constexpr const char16_t* kInvisibleAttribDecomposition = u"TarnInvisibleAttribDecomposition";

/// Whether annotative objects are decomposed per scale for older formats (the host's preference), rather than
/// only keeping the current scale.
bool keepsRepresentations();
/// The Z axis of the entity's own coordinate system.
KoGeVector3d axisOf(const KoDbEntity* entity);
/// An entity's contexts in the annotation-scale collection, owned here.
struct Contexts
{
    std::vector<std::unique_ptr<KoDbObjectContext>> items;
};
Tarn::ErrorStatus fetchContexts(const KoDbObjectContextPE* pe, const KoDbObject* object, Contexts& out);
KoDbObjectContextCollection* scaleCollection(KoDbDatabase* database);
/// Makes one scale's representation the one that an entity's geometry and copies show, for the guard's lifetime.
class ScaleLock
{
public:
    ScaleLock(KoDbDatabase* database, const KoDbObjectContext* scale);
    ~ScaleLock();
    ScaleLock(const ScaleLock&) = delete;
    ScaleLock& operator=(const ScaleLock&) = delete;

private:
    KoDbObjectContextCollection* mCollection;
    bool mLocked = false;
};
/// A new anonymous block "*U" of uniform scaling.
Tarn::ErrorStatus newAnonymousBlock(KoDbDatabase* database, KoDbObjectId& blockId);
bool blockIsAnonymous(KoDbObjectId blockId);
std::vector<KoDbObjectId> entitiesOf(KoDbObjectId blockId);
/// Erases a block with everything in it.
void eraseBlock(KoDbObjectId blockId);

/// A multi-line attribute or definition is stored as one a line for older releases; in an annotative block it is
/// marked as so converted. Answers whether it was; the second form adds it to the set when it was.
bool convertMultilineAttribute(KoDbDatabase* database, KoDbEntity* entity, bool inAnnotativeBlock);
void convertMultilineAttribute(KoDbDatabase* database, KoDbEntity* entity, KoDbRecompositionSet& set,
                               bool inAnnotativeBlock);
/// The same for every multi-line attribute of a reference (not open for write, as the lines join it).
void convertAttributesOf(KoDbDatabase* database, KoDbObjectId referenceId, KoDbRecompositionSet& set);
/// A multi-line attribute or definition stored as one a line is put back together, and loses its mark.
void takeBackAttributeConversion(KoDbDatabase* database, KoDbEntity* entity);
/// The same for every attribute definition of a block and every attribute of its references.
void takeBackBlockAttributeConversions(KoDbDatabase* database, KoDbObjectId blockId);
/// The block of an attribute's reference, when that block is annotative.
bool isInAnnotativeBlock(const KoDbEntity* attribute);
/// An annotative attribute left without a scale gets one: the scale a recomposition block records, else the
/// current one.
void giveAttributeAScale(KoDbDatabase* database, KoDbEntity* attribute);

/// Whether a layer record carries the decomposition mark.
bool isDecompositionLayer(const KoDbObject* layer);
/// The scale, source layer and viewport index that a decomposition layer records.
Tarn::ErrorStatus readScaleInfo(const KoDbObject* layer, KoDbObjectId& scaleId, KoDbObjectId& sourceLayerId,
                                std::int32_t& viewportIndex);
/// Records them on the layer (open for write), unless it records some already.
Tarn::ErrorStatus writeScaleInfo(KoDbObject* layer, KoDbObjectId scaleId, KoDbObjectId sourceLayerId,
                                 std::int32_t viewportIndex);
/// The three ids of a record "1, id, id, id" (70, 340, 340, 340) kept under the key in the object's extension
/// dictionary: eInvalidInput without dictionary, eKeyNotFound without data, eInvalidResBuf for another layout.
Tarn::ErrorStatus readRecordIds(const KoDbObject* object, const char16_t* key, KoDbObjectId (&ids)[3]);
/// Writes such a record into the object (open for write), unless it has one already.
Tarn::ErrorStatus writeRecordIds(KoDbObject* object, const char16_t* key, const KoDbObjectId (&ids)[3]);
/// Copies off, frozen, locked, plottable, frozen in new viewports, colour, line weight, linetype and plot style.
Tarn::ErrorStatus copyLayerProperties(const KoDbLayerTableRecord* from, KoDbLayerTableRecord* to);
/// Applies what a layer state keeps of one layer onto the target (open for write), which takes the layer's name.
Tarn::ErrorStatus readStoredLayerProperties(KoDbLayerStateManager* manager, KoDbLayerTableRecord* target,
                                            const char16_t* stateName, const char16_t* layerName);
/// Adds a new decomposition layer to every layer state that holds its source layer, as the state keeps that one.
Tarn::ErrorStatus joinLayerStates(KoDbObjectId newLayerId, KoDbObjectId sourceLayerId, KoDbObjectId scaleId,
                                  KoDbDatabase* database);
/// A text formatted with a scale factor last ("%.4f"), without its trailing zeros and then without a trailing
/// point.
std::u16string withoutTrailingZeros(const KoString& formatted);
/// The ids of every layer with the decomposition mark.
KoArray<KoDbObjectId> decompositionLayers(KoDbDatabase* database);

} // namespace kodb::anno

namespace kodb {

/// The process-wide annotation-scale composition reactor; the engine registers it.
KoDbCompositionReactor* annoScaleCompositionReactor();

} // namespace kodb
