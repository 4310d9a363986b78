#pragma once

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/scale3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/scales/annotation_grips.h>
#include <kodb/objects/scales/context_data_manager.h>

#include "database/entities/entity_imp.h"
#include "foundation/basics/prefetch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class KoDbDimLayout;
class KoDbObjectContextDataManager;
class KoGeMatrix3d;

/// Defines a public dimension kind's getter of one of its own points, named as the implementation's field, and its
/// setter: write-checked, stored, every scale rebuilt. IMP is the class's accessor of its implementation.
#define KODB_DIMENSION_OWN_POINT(CLASS, IMP, GETTER, SETTER)  \
    KoGePoint3d CLASS::GETTER() const                         \
    {                                                         \
        return IMP()->GETTER;                                 \
    }                                                         \
    Tarn::ErrorStatus CLASS::SETTER(const KoGePoint3d& point) \
    {                                                         \
        assertWriteEnabled();                                 \
        IMP()->GETTER = point;                                \
        IMP()->markContextsForRecompute(true);                \
        return Tarn::eOk;                                     \
    }

/// Defines a public dimension kind's getter of a point that every scale keeps apart, read from the current scale's
/// data (the origin when there is none), and its setter: write-checked, stored in the current scale's data when there
/// is one. DATA is the implementation's accessor of the current scale's data of the kind.
#define KODB_DIMENSION_SCALE_POINT(CLASS, IMP, DATA, GETTER, SETTER) \
    KoGePoint3d CLASS::GETTER() const                                \
    {                                                                \
        const auto* data = IMP()->DATA();                            \
        return data ? data->GETTER() : KoGePoint3d();                \
    }                                                                \
    Tarn::ErrorStatus CLASS::SETTER(const KoGePoint3d& point)        \
    {                                                                \
        assertWriteEnabled();                                        \
        if (auto* data = IMP()->DATA())                              \
            (void)data->SETTER(point);                               \
        return Tarn::eOk;                                            \
    }

/// In a kind derived from KoDbImpDimension: the overrides of its filing in both formats, with its definition point.
#define KODB_DIMENSION_KIND_FILING_OVERRIDES                                                                      \
    Tarn::ErrorStatus zsfOutKind(KoDbZsfFiler* filer) const override;                                             \
    Tarn::ErrorStatus zsfInKind(KoDbZsfFiler* filer) override;                                                    \
    KoGePoint3d definitionPoint(const KoDbDimensionObjectContextData* data) const override;                       \
    Tarn::ErrorStatus ztxOutKind(KoDbZtxFiler* filer, const KoDbDimensionObjectContextData* data) const override; \
    Tarn::ErrorStatus ztxInKind(KoDbZtxFiler* filer, const KoGePoint3d& definition) override

/// In a kind derived from KoDbImpDimension: the overrides of its grips and stretch points.
#define KODB_DIMENSION_KIND_GRIP_OVERRIDES                                                                        \
    void gripPoints(const KoDbDimensionObjectContextData* data, std::vector<KoGePoint3d>& points) const override; \
    Tarn::ErrorStatus moveGripsInContext(KoDbDimensionObjectContextData* data,                                    \
                                         const std::vector<std::int32_t>& indices, const KoGeVector3d& offset,    \
                                         bool stretch) override;                                                  \
    void nodePoints(const KoDbDimensionObjectContextData* data, std::vector<KoGePoint3d>& points) const override

/// The fields of a dimension that are the same at every scale; its per-scale values live in its context data.
/// The kinds derive their state from it.
///
/// The setters here store without write enabling; the public class write-enables first.
class KoDbImpDimension : public KoDbImpEntity
{
public:
    /// The bits of the flags byte.
    static constexpr std::uint8_t kStyleReactor = 8;
    static constexpr std::uint8_t kReactingToStyle = 16;
    static constexpr std::uint8_t kSkipNextRebuild = 32;
    static constexpr std::uint8_t kDynamic = 64;
    static constexpr std::uint8_t kHorizontalRefRotation = 128;

    explicit KoDbImpDimension(KoDbDimension* dimension);
    ~KoDbImpDimension() override;

    KoDbDimension* dimension() const { return static_cast<KoDbDimension*>(publicEntity()); }

    double elevation = 0.0;
    /// Negative while not known.
    double measurement = -1.0;
    KoGePoint2d blockInsertPoint;
    KoGeVector3d normal = KoGeVector3d::kZAxis;
    KoGeScale3d blockScale{1.0, 1.0, 1.0};
    double blockRotation = 0.0;
    /// Stored and filed for older formats; no layout reads it.
    double legacyAngle = 0.0;
    double textLineSpacingFactor = 1.0;
    double horizontalRotation = 0.0;
    /// The user text; a text read from the field when there is none is kept here (see cachedDimensionText).
    mutable std::u16string dimensionText;
    std::int32_t textAttachment = 5;
    std::int32_t textLineSpacingStyle = 1;
    std::uint8_t flags = 0;
    /// On a copy whose source owned its block, that block, until the copy's ids are translated: a block that the
    /// translation turns into a copy of it becomes the copy's own.
    KoDbObjectId sourceOwnedBlock;
    /// Whether the source of a copy being read owned its block (read with the flags, before the block).
    bool sourceOwnsBlock = false;
    KoDbObjectId dimensionStyle;
    /// The inspection label and rate last handed out.
    std::optional<std::u16string> inspectionLabel;
    std::optional<std::u16string> inspectionRate;
    /// The DIMPOST and DIMAPOST texts last handed out.
    std::u16string postText;
    std::u16string altPostText;
    /// The records of the grips handed out for an annotative dimension, until the grips are done with.
    std::vector<std::unique_ptr<AnnotationGripAppData>> annotationGrips;
    /// Appends the grips of one scale to the array and to the records above.
    Tarn::ErrorStatus addContextGripData(KoArray<KoDbGripData*>& grips, const KoDbDimensionObjectContextData* data);
    /// Set once an annotative dimension was queued to be drawn again for its first highlight; while it is set,
    /// the viewport draw shows every scale. Undo and redo take it back.
    bool queuedForHighlight = false;
    /// Whether the dimension carries the annotative extension and is annotative by it.
    bool isAnnotationObject() const;

    // The per-scale data

    KoDbObjectContextDataManager* contextManager() const { return mContextManager; }
    /// Asks for the lines of this state and of its context data manager together, only reading, so that a rebuild
    /// that follows finds them at hand instead of waiting for each where it first reads it. Answers the lines asked.
    std::size_t prefetchState() const;
    /// The lines that the last rebuild read far from this state (the scale's data, its block and the parts it made,
    /// which the next one erases), asked for when the next rebuild starts, before the pointers that lead to them
    /// are read. Its room is paid by every dimension, rebuilt or not: 520 bytes of a state of about 1,000, some
    /// 52 MB in a drawing of 100,000 dimensions, for about a tenth of a rebuild's time. A rebuild fills about 56
    /// of its pieces, the scale's data and the block first, so a smaller room would drop the last parts' lines.
    kodb::PrefetchHints rebuildLines;
    /// The layer "Defpoints" that the last layout found for the definition points, in its drawing, with the count
    /// of the symbol records' changes (kodb::symbolRecordsStamp) as it began to look: the next layout takes it
    /// while the count has not moved and the layer is not erased.
    struct KnownLayer
    {
        const KoDbDatabase* drawing = nullptr;
        std::uint64_t stamp = 0;
        KoDbObjectId id;
    };
    KnownLayer definitionPointsLayer;
    /// Keeps in rebuildLines what a rebuild of one scale reads first: its sub-managers, its data and state, its
    /// block's stub, object and state and the head of the block's list, then what erasing the parts just moved
    /// into the block reads of them. It only reads, and reads the block and the parts as they rest closed. When
    /// `everyPart` says that the parts are all the block takes, and all their lines found room, the lines are
    /// marked complete for the block's stub.
    void noteRebuildLines(KoDbDimensionObjectContextData& data, std::span<KoDbEntity* const> parts, bool everyPart);
    /// Takes over the manager; the one held before is the caller's to delete.
    void setContextManager(KoDbObjectContextDataManager* manager);
    KoDbDimensionObjectContextData* currentData() const;
    /// Nothing is regenerated without a current representation, nor outside a database while it has no block.
    bool regeneratePrivate(bool flag, bool second) override;
    /// Appends copies of the current scale's entities, taking the dimension's properties (see KoDbDimension).
    Tarn::ErrorStatus explode(KoArray<KoDbEntity*>& entities) const;
    KoDbDimensionObjectContextData* defaultData() const;
    /// Every data of the annotation scales; the default alone when there is no other.
    std::vector<KoDbDimensionObjectContextData*> everyScale() const;
    /// Whether test holds for one data of everyScale, asked in its order until it does.
    template <class Test>
    bool anyScale(Test test) const;
    /// The sub-manager of the annotation scales' data, made when missing; null when the dimension can hold none.
    const KoDbContextDataSubManager* scaleSubManager() const;
    /// What scaleSubManager answers when the look-up through the extension would load and make nothing: the settled
    /// manager's own, where the dimension's class keeps the extension of dimensions. Null otherwise.
    const KoDbContextDataSubManager* settledScaleSubManager() const;
    /// Saves the data of the scales as the close of the dimension does, through its class's extension.
    void saveContextData() const;
    /// Rebuilds the block of one scale as a close would: nothing unless the dimension is open for write and the
    /// scale asks for it; a dimension in an ordinary block definition keeps its block and the request is answered.
    /// A failed layout leaves the scale asking; its status.
    Tarn::ErrorStatus rebuildScaleBlock(KoDbDimensionObjectContextData& data);
    /// Asks every scale's block for a rebuild, or takes the request back.
    void markContextsForRecompute(bool recompute) const;
    /// The close work of a dimension: the undo of its highlight mark, the registration with its style, and the
    /// rebuild of the blocks of a changed dimension (a failure leaves its scales waiting).
    void updateOnClose();
    /// Whether some scale overrides DIMATFIT or DIMTMOVE with a value above 1, which formats that keep a scale's
    /// values as 0 or 1 only cannot hold in its fields.
    bool hasScaleFitOverride() const;
    /// Records a rotated, aligned, angular or ordinate dimension as the last one of the current document.
    void recordLastDimension();
    /// Before the text is filed: a text held by a field records on the field the checksum of the text filed (of its
    /// code-page form in a binary file before wide characters). Defined with the text.
    void recordFieldChecksum(std::int32_t version, bool binaryFile) const;
    /// After the text was read: a text whose checksum is not the one recorded was edited by a program that does
    /// not know fields, and becomes the field's code; a field left without fields goes, its text staying the
    /// dimension's. The code page counts for a binary file before wide characters.
    void checkFieldChecksum(std::int32_t version, std::int32_t codePage);
    /// The text that files hold: the stored text when there is one, the field's (then stored) otherwise; empty
    /// when neither has one. Defined with the text.
    const std::u16string& cachedDimensionText() const;
    /// The text as it stands now: the field's, the stored text refreshed from it, else the stored text.
    std::u16string freshDimensionText();
    /// After a dimension was read from an exchange file: the checksum check of its text (the code page counts for
    /// a file before version 26), and for such a file the arrow flips of the extended data go to the default
    /// scale's data. Always eOk.
    Tarn::ErrorStatus dimensionPostRead(std::int32_t version, std::int32_t codePage);
    /// Once an exchange file is read: the checksum check, and for a file before version 26 the arrow flips of
    /// the extended data go to the default scale's data.
    Tarn::ErrorStatus ztxInFromVersion(std::int32_t version, std::int32_t maintenance) override;
    void ztxInFieldChecksum(std::int32_t version) override;
    /// Binds the dimension to a style (null: the current style of its drawing, else of the working drawing);
    /// with synchronise it leaves the reactors of the old style and takes the new one's annotative state.
    void bindStyle(KoDbObjectId style, bool synchronise);
    /// At a close of a dimension in a drawing that is not yet among its style's reactors (one read from a file,
    /// one given its style before it joined the drawing): it joins them, the style's close telling its reactors
    /// that it changed but sending the drawing's reactors nothing.
    void registerWithStyle();
    /// A dimension of the library's own classes does nothing on a change of its style's reactor list alone: the
    /// style's write open clears its mark of a change that a layout reads, which the dimension's `objectClosed`
    /// asks for, and it reacts to neither `openedForModify` nor `modified`.
    bool hearsNothingOfReactorListChange(KoDbObjectId notifier) const override;
    /// Whether the dimension is of one of the library's own classes: a class of the host's derived from one may
    /// react otherwise, and is asked and told as any other reactor.
    bool ofOwnClass() const;
    /// A dimension without a style, given to a drawing or rebuilt at its close there, takes the drawing's current
    /// style, with overrides for the current variables (under its own overrides) that differ from that style.
    void takeCurrentStyle(KoDbDatabase* drawing);
    /// The same for a dimension whose style cannot be read, as its layout would do: done before the data of its
    /// scales are picked, for a change of its annotative state that the new style brings adds or ends scales.
    void takeCurrentStyleWhenUnreadable(KoDbDatabase* drawing);
    /// What both do: the drawing's current style, with overrides for what its current variables differ in.
    void bindCurrentStyle(KoDbDatabase* drawing);
    /// The overall scale that a DIMSCALE of 0 stands for: for an annotative dimension 1 over the scale of its
    /// current scale data; for another the view of the current model-space viewport of the drawing on the sheet,
    /// 1 in model space, on the sheet itself or without a host that knows its viewports.
    double calcZeroDimScale(KoDbDatabase* drawing) const;
    /// The class of per-scale data that this kind keeps; the plain dimension data for the base.
    virtual KoDbDimensionObjectContextData* newContextData() const;

    void attachToStub(KoDbStub* stub, bool newObject) override;

    /// From the plane of the normal to the world.
    KoGeMatrix3d planeToWorld() const;
    KoGePoint3d toWorld(const KoGePoint2d& point) const;
    /// A world point in the plane of the normal (with its height along the normal as z).
    KoGePoint3d toPlane(const KoGePoint3d& point) const;

    // Binary filing, after the entity's common data

    /// Files before version 22: their older variables become the current ones where they differ.
    void convertOlderVariables();
    /// Files before version 26: the arrow flips of the extended data go to the scale's data.
    void takeOlderFlips(KoDbDimensionObjectContextData& data);

    Tarn::ErrorStatus zsfOutCommon(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInCommon(KoDbZsfFiler* filer);
    // The steps of zsfInCommon, in the order of the file.
    void takeOwnFitOverrides(KoDbDimensionObjectContextData& data);
    Tarn::ErrorStatus zsfInTranslatedIds(KoDbZsfFiler* filer, KoDbDimensionObjectContextData* data, bool& finished);
    Tarn::ErrorStatus zsfInTextAndPlane(KoDbZsfFiler* filer, KoDbDimensionObjectContextData* data,
                                        std::int32_t version);
    Tarn::ErrorStatus zsfInBlockFields(KoDbZsfFiler* filer, KoDbDimensionObjectContextData* data);
    Tarn::ErrorStatus zsfInSpacingAndFlips(KoDbZsfFiler* filer, KoDbDimensionObjectContextData* data,
                                           std::int32_t version);
    /// The kind's own fields; the base has none.
    virtual Tarn::ErrorStatus zsfOutKind(KoDbZsfFiler* filer) const;
    virtual Tarn::ErrorStatus zsfInKind(KoDbZsfFiler* filer);

    /// The common part of a transform: the plane, the block's insertion point and every scale's text location.
    void transformCommon(const KoGeMatrix3d& transform, const KoGeVector3d& newNormal);
    /// Scales the kind's lengths by the factor of a transform in place; a transformed copy keeps them.
    virtual void scaleLengths(double factor);
    /// The kind's points, after the common part.
    virtual void transformKind(const KoGeMatrix3d& transform, const KoGeVector3d& oldNormal, double oldElevation);

    // Exchange filing, after the entity's common data

    /// The kind's type code of group 70 and its definition point of group 10.
    virtual std::int16_t dimensionType() const { return 0; }
    /// Takes what the kind keeps in the type bits of group 70 read from an exchange file; the ordinate kind its axis.
    virtual void takeTypeBits(std::int16_t) {}
    virtual KoGePoint3d definitionPoint(const KoDbDimensionObjectContextData* data) const;
    /// The exchange groups of every dimension: first those of the scale's block, points, type, text and arrow
    /// flips, then the tail of angles, rotations, normal and style.
    Tarn::ErrorStatus ztxOutDimensionData(KoDbZtxFiler* filer, const KoDbDimensionObjectContextData* data) const;
    Tarn::ErrorStatus ztxOutDimensionDataTail(KoDbZtxFiler* filer) const;
    /// The definition point goes back to the kind.
    Tarn::ErrorStatus ztxInDimensionData(KoDbZtxFiler* filer, KoGePoint3d& definition);
    // The steps of ztxInDimensionData that look names up in the drawing, and its taking of the arrow flips.
    Tarn::ErrorStatus ztxInBlockName(KoDbZtxFiler* filer, KoDbDatabase* database, KoDbDimensionObjectContextData* data,
                                     const char16_t* name);
    Tarn::ErrorStatus ztxInStyleName(KoDbZtxFiler* filer, KoDbDatabase* database, const char16_t* name);
    static void takeArrowFlips(KoDbDimensionObjectContextData& data, const bool (&flips)[3]);
    virtual Tarn::ErrorStatus ztxOutKind(KoDbZtxFiler* filer, const KoDbDimensionObjectContextData* data) const;
    virtual Tarn::ErrorStatus ztxInKind(KoDbZtxFiler* filer, const KoGePoint3d& definition);
    /// What group 52 of the exchange format carries: the obliquing angle of the extension lines for the linear
    /// kinds (so that a round trip keeps it), else the angle that only older formats use.
    virtual double oblique() const { return legacyAngle; }
    virtual void setOblique(double angle) { legacyAngle = angle; }

    // Grips and stretch points. The list index of a grip is its identity.

    /// The grips of the kind taken from one scale's data (null: what the kind keeps of its own).
    virtual void gripPoints(const KoDbDimensionObjectContextData* data, std::vector<KoGePoint3d>& points) const;
    /// Whether every grip of gripPoints(data) is surely a finite point, answered without working them out: true only
    /// where the kind knows everything its grips are made of and all of it is finite and far too small for a sum or
    /// product of it to overflow. False says nothing: the grips are to be worked out.
    virtual bool gripsSurelyFinite(const KoDbDimensionObjectContextData*) const { return false; }
    /// Moves the grips of the indices in one scale's data; eInvalidInput for null data or an index past the kind's
    /// last grip, the indices before it keeping their effect.
    virtual Tarn::ErrorStatus moveGripsInContext(KoDbDimensionObjectContextData* data,
                                                 const std::vector<std::int32_t>& indices, const KoGeVector3d& offset,
                                                 bool stretch);
    /// An offset of the world in the plane, with its height along the normal as z.
    KoGeVector3d offsetInPlane(const KoGeVector3d& offset) const;
    /// Moves the text of one scale by an offset of the world, its height dropped.
    void moveText(KoDbDimensionObjectContextData& data, const KoGeVector3d& offset, bool placedByHand) const;
    /// The text of every scale moved by an offset of the world.
    void moveEveryText(const KoGeVector3d& offset) const;
    /// DIMTMOVE at a scale: the scale's own when it overrides it, else the dimension's.
    std::int32_t dimtmoveAt(const KoDbDimensionObjectContextData& data) const;

    /// Lists what the kind adds to the common lines.
    virtual void listKind() const;

    /// The points a node snap finds, from one scale's data (null: what the kind keeps of its own).
    virtual void nodePoints(const KoDbDimensionObjectContextData* data, std::vector<KoGePoint3d>& points) const;
    /// Appends the node snaps of the current scale: eOutOfMemory with the list as it came when one finds no room.
    Tarn::ErrorStatus appendNodePoints(KoGePoint3dArray& snapPoints) const;
    /// The snap on one piece of the graphics of KoDbDimension::getOsnapPoints with a path.
    Tarn::ErrorStatus getSubentOsnapPoints(std::int32_t osnapMode, const KoDbFullSubentPath& path,
                                           const KoGePoint3d& pickPoint, const KoGePoint3d& lastPoint,
                                           const KoGeMatrix3d& viewTransform, KoGePoint3dArray& snapPoints,
                                           KoArray<std::int32_t>& geometryIds) const;

    /// The kind's measured value from its defining points at the current scale; eNotImplementedYet for the base.
    virtual Tarn::ErrorStatus computeMeasurement(double& value) const;
    /// The layout engine of the kind; null for a kind without one.
    virtual std::unique_ptr<KoDbDimLayout> createLayout();
    /// Moves where the block sits (insertion point, scale, rotation) by a transform, leaving the plane and the
    /// scales' graphics as they are: eCannotScaleNonUniformly for a matrix that is not uniformly scaled orthogonal.
    Tarn::ErrorStatus xformBlockData(const KoGeMatrix3d& transform);
    /// Where a uniformly scaled orthogonal transform takes the block, read in the plane of the dimension's new
    /// normal: the insertion point, the scale (a mirror as a negative y scale) and the rotation. Changes nothing;
    /// eInvalidInput for a transform that flattens the block.
    Tarn::ErrorStatus carriedBlockPlacement(const KoGeMatrix3d& transform, const KoGeVector3d& newNormal,
                                            KoGePoint2d& insertion, KoGeScale3d& scale, double& rotation) const;

private:
    KoDbObjectContextDataManager* mContextManager = nullptr;
};

template <class Test>
bool KoDbImpDimension::anyScale(Test test) const
{
    const KoDbContextDataSubManager* scales = scaleSubManager();
    if (!scales)
        return false;
    bool some = false;
    for (int i = 0, count = scales->numContexts(false); i < count; ++i)
        if (auto* data = KoDbDimensionObjectContextData::cast(scales->getContextData(i, false))) {
            if (test(*data))
                return true;
            some = true;
        }
    auto* data = some ? nullptr : KoDbDimensionObjectContextData::cast(scales->getDefaultContextData());
    return data && test(*data);
}

/// The measured value through the kind's layout (scaled by DIMLFAC); from the defining points alone where the
/// layout cannot run (no drawing, or no layout for the kind).
Tarn::ErrorStatus kodbMeasureDimension(KoDbImpDimension& dimension, double& value);

/// Reduces an angle to 0 up to 2π.
double kodbNormalizedAngle(double angle);

namespace kodb {

/// For a release that keeps a scale's DIMATFIT and DIMTMOVE as 0 or 1 only: each scale whose values above 1 are
/// overridden keeps them as dimension-variable overrides in its data's extended data and rebuilds its block. The
/// dimension must be open for write; its graphics-changed mark stays as it was. Whether any scale carries such
/// overrides.
bool keepFitOverridesForOlderRelease(KoDbDimension& dimension);
/// After a read: overrides of DIMATFIT and DIMTMOVE in a scale's data come back into its values, and the data's
/// extended data keeps the bare application entry. False when it carried none.
bool takeFitOverridesBack(KoDbDimensionObjectContextData& data);

} // namespace kodb
