#pragma once

#include <kodb/entities/hatches/hatch_loop.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/platform/export.h>

#include <vector>

class KoDbHatch;
class KoDbImpHatchScaleContextData;
class KoDbImpHatchViewContextData;
class KoGeMatrix2d;
class KoGeMatrix3d;
class KoGeVector3d;

/// What a hatch keeps per annotation scale: the pattern as drawn at that scale, the pattern scale, the direction
/// that stands for pattern angle 0, and the geometry of the loops whose boundary objects are annotative (other
/// loops keep their geometry in the hatch; their records here hold only the type). Every hatch has at least its
/// default data, which holds the pattern of a plain hatch.
///
/// The setters check that the data is open for write and mark it modified.
class KODB_API KoDbHatchScaleContextData : public KoDbAnnotScaleObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbHatchScaleContextData);

public:
    KoDbHatchScaleContextData();
    ~KoDbHatchScaleContextData() override;

    int numLoops() const;
    /// 0 for a bad index.
    std::int32_t loopTypeAt(int index) const;
    /// Keeps kDoesNotSupportScale as it was; eInvalidIndex for a bad index.
    Tarn::ErrorStatus setLoopTypeAt(int index, std::int32_t type);
    /// A copy of the loop; eInvalidIndex for a bad index.
    Tarn::ErrorStatus getLoopAt(int index, KoHatchBoundaryLoop& loop) const;
    /// The loop's geometry stays only where this kind of data keeps it (annotative loops; paper-oriented ones
    /// only in view data); ids are never kept. eInvalidIndex outside 0 to numLoops() for insertion, outside the
    /// loops for the others.
    Tarn::ErrorStatus appendLoop(const KoHatchBoundaryLoop& loop);
    Tarn::ErrorStatus insertLoopAt(int index, const KoHatchBoundaryLoop& loop);
    Tarn::ErrorStatus setLoopAt(int index, const KoHatchBoundaryLoop& loop);
    Tarn::ErrorStatus removeLoopAt(int index);
    /// The geometry of loop i as this data keeps it: a KoHatchPolyline or a KoHatchEdgeList, null for none or a bad
    /// index.
    const void* loopPtrAt(int index) const;
    /// Each loop's record says again whether an annotative boundary object of the hatch's loop lacks this data's
    /// scale. eInvalidInput without a hatch.
    Tarn::ErrorStatus setSupportsContext(const KoDbHatch* hatch);
    /// The data takes the given loops, one for each loop of the hatch: each keeps the hatch's type with the
    /// polyline bit of the given loop and the annotative bits of its boundary objects, and what this kind of data
    /// keeps of it. eInvalidInput, nothing changed, when the counts differ or there is no hatch.
    Tarn::ErrorStatus updateHatchBoundary(const KoDbHatch* hatch, const std::vector<KoHatchBoundaryLoop>& loops);
    /// n empty loops; eInvalidIndex for n < 0.
    Tarn::ErrorStatus setNumLoops(int count);

    double patternScale() const;
    Tarn::ErrorStatus setPatternScale(double scale);
    KoHatchPattern hatchPattern() const;
    virtual Tarn::ErrorStatus setHatchPattern(const KoHatchPattern& pattern);
    /// The angle from the normal's perpendicular to the stored direction about the normal; `fallback` when none
    /// was set.
    double patternBaseAngle(const KoGeVector3d& normal, double fallback) const;
    Tarn::ErrorStatus setPatternBaseAngle(double angle, const KoGeVector3d& normal);
    /// Turns the direction of angle 0; eOk.
    Tarn::ErrorStatus transformBy(const KoGeMatrix3d& transform);
    /// Maps the geometry of loop i in the hatch plane, turning bulges round for a mirroring map. The index is the
    /// caller's to check.
    Tarn::ErrorStatus transformBy(int index, const KoGeMatrix2d& transform, bool mirror);
    /// Maps every line family: the directions, base points and offsets, and the dashes by the change of length.
    /// eNotApplicable without families.
    Tarn::ErrorStatus transformPatternBy(const KoGeMatrix2d& transform);

    /// eIllegalEntityType unless other is hatch scale data.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    KoDbImpHatchScaleContextData* scaleImp() const;

protected:
    explicit KoDbHatchScaleContextData(KoDbImpHatchScaleContextData* imp);
};

/// What a hatch keeps per view (model space or a viewport at an annotation scale): the view's direction and
/// twist when the lines were made, and the pattern lines themselves, 32 bytes a line in a compressed block. The
/// lines are never filed: a data made or read is pending and computes its lines when first asked for.
class KODB_API KoDbHatchViewContextData : public KoDbHatchScaleContextData
{
    KORX_DECLARE_MEMBERS(KoDbHatchViewContextData);

public:
    KoDbHatchViewContextData();
    ~KoDbHatchViewContextData() override;

    KoDbObjectId viewportId() const;
    KoGeVector3d viewDirection() const;
    double twistAngle() const;
    bool evaluatePending() const;
    /// Marks the lines out of date (pending) or current; the flag is kept and filed with them.
    Tarn::ErrorStatus setEvaluateHatch(bool pending, bool flag);
    /// Brings the lines up to date for the hatch, then their number.
    int numHatchLines(const KoDbHatch* hatch);
    /// Brings the lines up to date and copies them out; the failure of the evaluation when it failed.
    Tarn::ErrorStatus getHatchLinesData(const KoDbHatch* hatch, KoGePoint2dArray& starts, KoGePoint2dArray& ends);
    /// eInvalidIndex outside the lines.
    Tarn::ErrorStatus getHatchLineDataAt(const KoDbHatch* hatch, int index, KoGePoint2d& start, KoGePoint2d& end);
    /// Brings the lines up to date; whether both ends are there for every line.
    bool isValidHatchLines(const KoDbHatch* hatch);
    /// Overwrites line `index`; eInvalidIndex outside the lines.
    Tarn::ErrorStatus setHatchLineDataAt(int index, const KoGePoint2d& start, const KoGePoint2d& end);

    /// Lines made one by one. The data takes its lines out of their compressed block into two open arrays, where
    /// these change them and the readers above find them, until compressHatch puts them back into the block. Each
    /// data has its own arrays.
    ///
    /// Appends a line; eHatchTooDense, appending nothing, when the data holds as many lines as the host allows
    /// (1,000,000 without a host).
    Tarn::ErrorStatus appendHatchLine(const KoGePoint2d& start, const KoGePoint2d& end);
    /// Drops the block and takes out the lines (none when they were in the block, those of the open arrays when they
    /// were out already); eOk.
    Tarn::ErrorStatus initCompression();
    /// Replaces the block by the lines of the open arrays; eOk, also when they are not out. eHatchTooDense, leaving
    /// no block, when memory for it is short.
    Tarn::ErrorStatus compressHatch();
    /// Compresses the lines when the data has no block yet, then frees the open arrays; the readers then read the
    /// block.
    Tarn::ErrorStatus freeUncompressedHatch();
    /// The open arrays take `length` lines: the first ones kept, new ones at the origin. eOk.
    Tarn::ErrorStatus setLogicalLength(int length);
    /// The open arrays keep room for `length` lines and at most as many lines; 0 also drops the block. eOk.
    Tarn::ErrorStatus setPhysicalLength(int length);
    /// Takes the lines out; the arrays grow as they need. eOk.
    Tarn::ErrorStatus setGrowLength(int length);
    /// Whether the viewport now looks along another direction or with another twist (0.0001) than the lines were
    /// made for; when so, the data takes the new ones. False without a viewport.
    bool viewChanged(const KoDbHatch* hatch);
    /// For an annotative hatch seen along its normal in a viewport: turns the pattern by the hatch's pattern angle
    /// less `angle` and the twist, so that it keeps its place on paper, and makes the lines pending. eOk.
    Tarn::ErrorStatus rotateHatchPattern(const KoDbHatch* hatch, double angle);
    /// For a hatch with annotative boundary objects: traces its loops again from them as they look now and keeps the
    /// loops here and in the hatch's data of this view's scale (eInvalidInput when the number of loops differs from
    /// the hatch's). eOk, doing nothing, without a hatch or for one whose boundary objects are not annotative; else
    /// the status of the trace.
    Tarn::ErrorStatus traceHatchBoundary(const KoDbHatch* hatch);
    /// Replaces the lines; eInvalidInput for arrays of different lengths.
    Tarn::ErrorStatus setHatchLinesData(const KoGePoint2dArray& starts, const KoGePoint2dArray& ends);
    Tarn::ErrorStatus setHatchPattern(const KoHatchPattern& pattern) override;

    KoDbObjectContext* context() const override;
    Tarn::ErrorStatus setContext(const KoDbObjectContext& context) override;
    bool matchesContext(const KoDbObjectContext& context) const override;
    Tarn::ErrorStatus zsfInContext(KoDbZsfFiler* filer, KoDbObjectContext*& context) override;
    Tarn::ErrorStatus zsfOutContext(KoDbZsfFiler* filer) const override;

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

    KoDbImpHatchViewContextData* viewImp() const;
};

/// The object-context protocol of hatches: besides the annotation scales they support the view collection, whose
/// data are view data made on demand for the current view.
class KODB_API KoDbObjectContextHatchPE : public KoDbObjectContextPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextHatchPE);

public:
    bool supportsCollection(const KoDbObject* object, const KoString& collectionName) const override;
    using KoDbObjectContextPE::addContext;
    /// eInvalidInput for an object that is no hatch; a hatch that gains an annotation scale has its lines made
    /// anew.
    Tarn::ErrorStatus addContext(KoDbObject* object, const KoDbObjectContext& context,
                                 KoDbObjectContextData* templateData) const override;
    KoDbObjectContextData* createContextData(const KoDbObject* object, const KoString& collectionName,
                                             const KoDbObjectContext* context, KoDbObjectContextData* templateData,
                                             const KoDbContextDataSubManager* subManager) const override;
    KoDbObjectContextDataManager* contextDataManager(const KoDbObject* object, bool update) const override;
    /// Without annotation scales left, the default scale's pattern scale goes back to 1.0.
    Tarn::ErrorStatus removeContext(KoDbObject* object, const KoDbObjectContext& context) const override;
    using KoDbObjectContextPE::removeContext;
    Tarn::ErrorStatus removeAllContexts(KoDbObject* object, const KoString& collectionName) const override;
    /// A view's data, made and kept when the hatch has none for it yet; for a scale, the base's answer.
    KoDbObjectContextData* getContextData(const KoDbObject* object, const KoDbObjectContext& context) const override;
    /// For the view collection, `singleView` asks for what one view shows: the only view data, the one of the current
    /// view or of its scale, else the default. Otherwise (and while an annotative loop has no boundary objects) the
    /// current view's data is made when missing. A hatch that is neither annotative nor has annotative boundaries
    /// answers its default view data. Other collections: the base's answer.
    KoDbObjectContextData* getCurrentContextData(const KoDbObject* object, const KoString& collectionName,
                                                 bool singleView) const override;
    /// A view data for the view (its viewport's direction and twist), with the pattern of the hatch's data of the
    /// view's scale turned for it; the default scale's without a view. Null for an object that is no hatch.
    KoDbHatchViewContextData* createViewContextData(const KoDbObject* object, const KoDbObjectContext* context) const;
    /// Gives the hatch the manager, which it owns from then on; the manager it held before is the caller's to
    /// delete. eNullObjectPointer without an object, eInvalidInput for one that is no hatch with an implementation.
    Tarn::ErrorStatus saveContextDataManager(KoDbObject* object, KoDbObjectContextDataManager* manager) const override;
};

/// The annotative protocol of hatches: switching the flag also keeps the pattern of each scale at its size on
/// paper, and a hatch follows a scale that changed.
class KODB_API KoDbAnnoHatchPE : public KoDbAnnoEntityPE
{
public:
    /// eInvalidInput for an object that is no hatch. Switching on writes the flag and adds the current scale, every
    /// other scale's pattern scaled to keep its size on paper. Switching off (or asking for off again): the data of
    /// the current scale and view become the defaults when there are more than one; a hatch without annotative
    /// boundaries then loses its scales and views, one with them gives every data the current scale's pattern.
    Tarn::ErrorStatus setAnnotative(KoDbObject* object, bool annotative) const override;
    /// eInvalidInput for an object that is no hatch; see KoDbImpHatch::annoScaleChanged.
    Tarn::ErrorStatus annoScaleChanged(KoDbObject* object, const KoDbAnnotationScale& scale) const override;
};

/// The paper orientation of hatches: a hatch is oriented to paper when it is annotative; the flag itself is kept as
/// for every entity.
class KODB_API KoDbPaperOrientHatchPE : public KoDbPaperOrientBasePE
{
public:
    bool paperOrientation(KoDbObject* object) const override;
    /// Turns the pattern of the current scale about the origin by the viewport's negated twist, so that it lies on
    /// paper as at no twist. eNotImplementedYet without a hatch or a viewport; eOk, changing nothing, when the
    /// viewport looks along another direction than the hatch's normal.
    Tarn::ErrorStatus applyPaperOrientationTransform(KoDbObject* object, const KoDbViewport* viewport) const override;
};
