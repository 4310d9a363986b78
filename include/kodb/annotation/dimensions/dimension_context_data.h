#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/platform/export.h>

#include <cstddef>
#include <cstdint>

class KoDbAuditInfo;
class KoDbDatabase;
class KoDbDimension;
class KoDbEntity;
class KoGeMatrix3d;
class KoDbImpDimensionObjectContextData;
class KoDbImpAlignedDimensionObjectContextData;
class KoDbImpAngularDimensionObjectContextData;
class KoDbImpRadialDimensionObjectContextData;
class KoDbImpRadialDimensionLargeObjectContextData;
class KoDbImpDiametricDimensionObjectContextData;
class KoDbImpOrdinateDimensionObjectContextData;
class KoGePoint2d;

/// What a dimension keeps once per annotation scale: where its text sits and how it is turned, the anonymous block
/// that holds its graphics at that scale, the five fit settings that may be overridden at that scale and the
/// arrow-flip state. The kinds add the points that place their dimension line at the scale.
///
/// Every dimension has at least its default data, made on demand also outside any database. The setters check
/// that the data is open for write and mark it modified; those that change the graphics also ask for a rebuild of
/// the scale's block.
class KODB_API KoDbDimensionObjectContextData : public KoDbAnnotScaleObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbDimensionObjectContextData);

public:
    /// The bits of the fit settings overridden at this scale.
    enum OverrideBit : std::uint8_t {
        kOverrideDimtofl = 1,
        kOverrideDimsoxd = 2,
        kOverrideDimatfit = 4,
        kOverrideDimtix = 8,
        kOverrideDimtmove = 16,
    };

    KoDbDimensionObjectContextData();
    ~KoDbDimensionObjectContextData() override;

    /// In the plane of the dimension's normal.
    KoGePoint2d textLocation() const;
    /// With placedByHand the text no longer sits at its default place and the block is rebuilt.
    Tarn::ErrorStatus setTextLocation(const KoGePoint2d& location, bool placedByHand);
    bool defTextLocation() const;
    Tarn::ErrorStatus setDefTextLocation(bool isDefault);
    double textRotation() const;
    Tarn::ErrorStatus setTextRotation(double rotation);
    KoDbObjectId blockIndex() const;
    Tarn::ErrorStatus setBlockIndex(KoDbObjectId block);
    bool recomputeDimBlock() const;
    Tarn::ErrorStatus setRecomputeDimBlock(bool recompute);
    /// Whether the block was made for this scale alone, so that a rebuild may empty and refill it.
    bool isOwnDimBlock() const;
    Tarn::ErrorStatus setOwnDimBlock(bool own);

    // The fit settings of this scale: each setter stores the value, marks it overridden and asks for a rebuild.

    bool dimtofl() const;
    Tarn::ErrorStatus setDimtofl(bool value);
    bool dimsoxd() const;
    Tarn::ErrorStatus setDimsoxd(bool value);
    std::int32_t dimatfit() const;
    Tarn::ErrorStatus setDimatfit(std::int32_t value);
    bool dimtix() const;
    Tarn::ErrorStatus setDimtix(bool value);
    std::int32_t dimtmove() const;
    Tarn::ErrorStatus setDimtmove(std::int32_t value);
    /// Whether the setting of a dimension-variable code (172, 175, 289, 174 or 279) is overridden here; false for
    /// every other code.
    bool hasOverride(std::int16_t code) const;
    /// Sets or clears the mark of one of the five codes, leaving its value; eInvalidInput for any other code.
    Tarn::ErrorStatus setOverride(std::int16_t code, bool overridden);

    /// Whether the first or the second arrowhead points the other way at this scale; a setter marks the data
    /// modified, has the dimension rebuilt and answers eOk.
    bool getArrowFirstIsFlipped() const;
    bool getArrowSecondIsFlipped() const;
    Tarn::ErrorStatus setArrowFirstIsFlipped(bool flipped);
    Tarn::ErrorStatus setArrowSecondIsFlipped(bool flipped);
    /// Kept in memory only.
    KoGePoint3d getFlipArrowPickPoint() const;
    Tarn::ErrorStatus setFlipArrowPickPoint(const KoGePoint3d& point);
    bool isFlipArrow() const;
    Tarn::ErrorStatus setFlipArrow(bool flip);

    /// Set on data converted from data of another class, which a read of the drawing then removes.
    bool toBeRemoved() const;
    Tarn::ErrorStatus setToBeRemoved(bool remove);

    using KoDbAnnotScaleObjectContextData::audit;
    /// Checks that the block this scale names opens as a block record: one error ("Dim Block") when it does not,
    /// fixed by dropping the block and asking for a rebuild.
    Tarn::ErrorStatus audit(KoDbAuditInfo* info, KoDbDimension* dimension);

    /// 1 divided by the ratio of this data's annotation scale; 1 when the ratio cannot be read.
    double calcZeroDimScale() const;

    // The graphics of this scale. A layout hands the entities it makes to the data, which keeps them until they
    // move into the block (or are drawn from here while the block is not current).

    /// Takes the entity over.
    void addEntity(KoDbEntity* entity);
    /// The entities that wait for the block.
    std::size_t geometryCount() const;
    KoDbEntity* geometryAt(std::size_t index) const;
    /// Deletes the entities that wait, marking the data modified when there were any.
    void releaseLayoutGeometry();
    /// Appends the entities of this scale: those that wait for the block (opened false), else every entity of
    /// the block not erased, opened for read in block order (opened true: the caller closes them). eInvalidInput
    /// without waiting entities and without a block; the status of a failed open.
    Tarn::ErrorStatus getEntityList(KoArray<KoDbEntity*>& entities, bool& opened) const;
    /// Whether the block that owns the dimension is an ordinary block definition, in which the dimension keeps
    /// the graphics it has: false without a block of this scale, for a null block or database, for model and
    /// paper space and every layout's block, and for a block that represents another; true when it cannot be
    /// opened.
    bool isBlockSpace(KoDbObjectId block, KoDbDatabase* database) const;
    /// Evaluates the "TEXT" field of every MText of this scale on demand; with removeField each MText then
    /// shows the field's text without the field, which is erased. Marks the data modified; the status of
    /// listing the entities.
    Tarn::ErrorStatus updateContentsFromField(bool removeField);
    /// Empties the block when it is an anonymous dimension block ("*D") of the database that this data owns;
    /// otherwise makes a new one in the database's block table, marks it referenced and owns it. A block of another
    /// kind is never emptied. Either way the data is marked modified. eInvalidInput without a database (nor a
    /// working one); a failure to open the owned block, or to empty it, is answered with the block kept; else the
    /// status of opening or adding to the block table, or eOutOfMemory.
    Tarn::ErrorStatus createOrClearBlock(KoDbDatabase* database);
    /// Moves the waiting entities into the block, each carried by the matrix unless it is the identity and given
    /// the plot style of the source when there is one (in drawings of named plot styles), and marks the data
    /// modified. The first failure is answered; what was appended stays, the rest keeps waiting.
    Tarn::ErrorStatus stuffNewEntitiesInDatabase(bool identity, const KoGeMatrix3d& matrix,
                                                 const KoDbEntity* plotStyleSource);

    /// eIllegalEntityType, copying nothing, unless other is dimension data. A copy names the block of its source
    /// but never owns it, so that its first rebuild makes a block of its own.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;

    /// A drawing file keeps of DIMATFIT and DIMTMOVE only whether they are not 0; undo, copies and clones keep
    /// the values. A copy or clone read never owns the block it names.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// The block is named (group 2) when it can be opened; a name that the drawing lacks fails with the status
    /// of the look-up. Every group but the block's is required (the flip groups from data version 1 on):
    /// eMissingZtxField for the first missing, eInvalidZtxCode for a group that does not belong.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    /// For the kinds, whose state derives from this data's.
    explicit KoDbDimensionObjectContextData(KoDbImpDimensionObjectContextData* imp);
    KoDbImpDimensionObjectContextData* dimensionImp() const;
    /// Stores a kind point: marks the data modified and asks for a rebuild.
    void touchKindPoint();
};

/// The data of an aligned or rotated dimension at one scale: the point that places its dimension line.
class KODB_API KoDbAlignedDimensionObjectContextData : public KoDbDimensionObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbAlignedDimensionObjectContextData);

public:
    KoDbAlignedDimensionObjectContextData();
    ~KoDbAlignedDimensionObjectContextData() override;

    /// In world coordinates.
    KoGePoint3d dimLinePoint() const;
    Tarn::ErrorStatus setDimLinePoint(const KoGePoint3d& point);
    Tarn::ErrorStatus offsetDimLinePoint(const KoGeVector3d& offset);
    /// Follows the two extension-line origins from their old to their new places: the dimension line keeps its
    /// distance and angle from the second origin, and a text placed by hand keeps its place between or beside the
    /// extension lines (textMoved then). eInvalidInput for a null array.
    Tarn::ErrorStatus updateAligned(const KoGePoint3d* oldPoints, const KoGePoint3d* newPoints, double elevation,
                                    const KoGeVector3d& normal, bool& textMoved);
    /// The same for a dimension line of fixed direction: it keeps the length of the longer extension line.
    Tarn::ErrorStatus updateRotated(const KoGePoint3d* oldPoints, const KoGePoint3d* newPoints, double rotation,
                                    double oblique, double elevation, const KoGeVector3d& normal);

    /// Plain dimension data copy their common part only; data of another kind give eIllegalEntityType.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Group 11 is required.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpAlignedDimensionObjectContextData* alignedImp() const;
};

/// The data of an angular (two-line or three-point) or arc-length dimension at one scale: the point that places its
/// dimension arc. A two-line angular dimension keeps it in its plane; the others in world coordinates.
class KODB_API KoDbAngularDimensionObjectContextData : public KoDbDimensionObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbAngularDimensionObjectContextData);

public:
    KoDbAngularDimensionObjectContextData();
    ~KoDbAngularDimensionObjectContextData() override;

    /// The kind's points at this scale, in world coordinates (a two-line angular dimension: in its plane); a setter
    /// needs the data open for write, marks them modified, has the dimension rebuilt and answers eOk.
    KoGePoint3d arcPoint() const;
    Tarn::ErrorStatus setArcPoint(const KoGePoint3d& point);

    /// Keep the arc point and a text placed by hand where they were relative to the angle after the defining
    /// points moved from oldPoints to newPoints (four each, as the association holds them): the legs and the
    /// vertex of a three-point or arc-length dimension, the two lines of a two-line one, whose arc point is kept in
    /// the plane of the normal. A text at its default place is left to the layout. eInvalidInput for a null array
    /// or for lines that do not meet; nothing changes on a failure.
    Tarn::ErrorStatus updateArc(const KoGePoint3d* oldPoints, const KoGePoint3d* newPoints, double elevation,
                                const KoGeVector3d& normal);
    Tarn::ErrorStatus update3Point(const KoGePoint3d* oldPoints, const KoGePoint3d* newPoints, double elevation,
                                   const KoGeVector3d& normal);
    Tarn::ErrorStatus update2Line(const KoGePoint3d* oldPoints, const KoGePoint3d* newPoints, double elevation,
                                  const KoGeVector3d& normal);

    /// Plain dimension data copy their common part only; data of another kind give eIllegalEntityType.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Group 11 is required.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpAngularDimensionObjectContextData* angularImp() const;
};

/// The data of a radial dimension at one scale: the point on the measured curve.
class KODB_API KoDbRadialDimensionObjectContextData : public KoDbDimensionObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbRadialDimensionObjectContextData);

public:
    KoDbRadialDimensionObjectContextData();
    ~KoDbRadialDimensionObjectContextData() override;

    /// In world coordinates.
    KoGePoint3d chordPoint() const;
    Tarn::ErrorStatus setChordPoint(const KoGePoint3d& point);

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Group 11 is required.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbRadialDimensionObjectContextData(KoDbImpRadialDimensionObjectContextData* imp);
    KoDbImpRadialDimensionObjectContextData* radialImp() const;
};

/// The data of a jogged radial dimension at one scale: besides the chord point, the displayed centre where the
/// dimension line starts and the middle of its jog.
class KODB_API KoDbRadialDimensionLargeObjectContextData : public KoDbRadialDimensionObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbRadialDimensionLargeObjectContextData);

public:
    KoDbRadialDimensionLargeObjectContextData();
    ~KoDbRadialDimensionLargeObjectContextData() override;

    /// The kind's points at this scale, in world coordinates; a setter needs the data open for write, marks them
    /// modified, has the dimension rebuilt and answers eOk.
    KoGePoint3d overrideCenter() const;
    Tarn::ErrorStatus setOverrideCenter(const KoGePoint3d& point);
    KoGePoint3d jogPoint() const;
    Tarn::ErrorStatus setJogPoint(const KoGePoint3d& point);

    /// Radial data copy their chord point and common part; data of another kind give eIllegalEntityType.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Groups 12 and 13 are required after the radial data.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpRadialDimensionLargeObjectContextData* largeImp() const;
};

/// The data of a diametric dimension at one scale: the two opposite points on the measured curve.
class KODB_API KoDbDiametricDimensionObjectContextData : public KoDbDimensionObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbDiametricDimensionObjectContextData);

public:
    KoDbDiametricDimensionObjectContextData();
    ~KoDbDiametricDimensionObjectContextData() override;

    /// The kind's points at this scale, in world coordinates; a setter needs the data open for write, marks them
    /// modified, has the dimension rebuilt and answers eOk.
    KoGePoint3d chordPoint() const;
    Tarn::ErrorStatus setChordPoint(const KoGePoint3d& point);
    KoGePoint3d farChordPoint() const;
    Tarn::ErrorStatus setFarChordPoint(const KoGePoint3d& point);

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Groups 11 and 12 are required.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpDiametricDimensionObjectContextData* diametricImp() const;
};

/// The data of an ordinate dimension at one scale: the datum origin and the end of the leader.
class KODB_API KoDbOrdinateDimensionObjectContextData : public KoDbDimensionObjectContextData
{
    KORX_DECLARE_MEMBERS(KoDbOrdinateDimensionObjectContextData);

public:
    KoDbOrdinateDimensionObjectContextData();
    ~KoDbOrdinateDimensionObjectContextData() override;

    /// The kind's points at this scale, in world coordinates; a setter needs the data open for write, marks them
    /// modified, has the dimension rebuilt and answers eOk.
    KoGePoint3d origin() const;
    Tarn::ErrorStatus setOrigin(const KoGePoint3d& point);
    KoGePoint3d leaderEndPoint() const;
    Tarn::ErrorStatus setLeaderEndPoint(const KoGePoint3d& point);

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Groups 11 and 12 are required.
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpOrdinateDimensionObjectContextData* ordinateImp() const;
};

/// The object-context protocol of dimensions: the manager lives in the dimension's implementation, and a new
/// scale's data is a clone of the template or of the default data, of the class that the dimension's kind keeps.
class KODB_API KoDbObjectContextDimPE : public KoDbObjectContextPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextDimPE);

public:
    KoDbObjectContextData* createContextData(const KoDbObject* object, const KoString& collectionName,
                                             const KoDbObjectContext* context, KoDbObjectContextData* templateData,
                                             const KoDbContextDataSubManager* subManager) const override;
    KoDbObjectContextDataManager* contextDataManager(const KoDbObject* object, bool update) const override;
    /// Every other scale takes the text place, its default flag, the text rotation and the kind's points of the
    /// context's data; blocks and fit settings stay. eInvalidInput when the dimension has no data of the context.
    Tarn::ErrorStatus synchronizeContextData(const KoDbObject* object, const KoDbObjectContext& context) const override;
    /// Data stored in the extension dictionary of the kind's own class are cloned; data of another dimension class
    /// become the kind's, copying what the two share, and are marked to be removed from the dictionary; other data,
    /// and dimension data that the kind's cannot copy, are not taken.
    KoDbObjectContextData* copyExtDictContextData(const KoDbObject* object, KoDbObjectContextData* data) const override;
    /// A read from a drawing file first takes out of the extension dictionary the stored data that were converted
    /// (their mark cleared), so that the next save stores them in their own class.
    Tarn::ErrorStatus zsfInContextData(const KoDbObject* object, KoDbZsfFiler* filer) const override;

protected:
    Tarn::ErrorStatus saveContextDataManager(KoDbObject* object, KoDbObjectContextDataManager* manager) const override;
};

/// The protocol as each kind is given it: the aligned and rotated kinds, the three angular ones (two lines, three
/// points, arc length), the radial kind and its jogged form, the diametric and the ordinate kinds. Each works as
/// the dimensions' own, whose kind names the class of its data.
class KODB_API KoDbObjectContextAlDimPE : public KoDbObjectContextDimPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextAlDimPE);
};
class KODB_API KoDbObjectContextAngDimPE : public KoDbObjectContextDimPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextAngDimPE);
};
class KODB_API KoDbObjectContextRaDimPE : public KoDbObjectContextDimPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextRaDimPE);
};
class KODB_API KoDbObjectContextRaDimLrgPE : public KoDbObjectContextRaDimPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextRaDimLrgPE);
};
class KODB_API KoDbObjectContextDmDimPE : public KoDbObjectContextDimPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextDmDimPE);
};
class KODB_API KoDbObjectContextOrdDimPE : public KoDbObjectContextDimPE
{
    KORX_DECLARE_MEMBERS(KoDbObjectContextOrdDimPE);
};

/// The dimension's default data of the annotation scales, made on demand; null for null.
KODB_API KoDbDimensionObjectContextData* getDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension);
/// The data of the current annotation scale: the default unless the dimension has data of that scale.
KODB_API KoDbDimensionObjectContextData* getDimensionAnnoScaleCurrentContextData(const KoDbDimension* dimension);
/// The same, by its other name.
KODB_API KoDbDimensionObjectContextData* getDimensionCurrentContextData(const KoDbDimension* dimension);
/// The entities that draw an annotative object at the current annotation scale, as that scale's data lists them
/// (getEntityList: opened tells whether they were opened from the block and are the caller's to close).
/// eNullObjectPointer for null; eInvalidInput for an object without data of the annotation scales that keep
/// entities.
KODB_API Tarn::ErrorStatus getAnnotationScaleEntities(const KoDbObject* object, KoArray<KoDbEntity*>& entities,
                                                      bool& opened);
/// The default data as the class of a kind; null for a dimension whose data are not of that class.
KODB_API KoDbAlignedDimensionObjectContextData*
getAlignedDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension);
KODB_API KoDbAngularDimensionObjectContextData*
getAngularDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension);
KODB_API KoDbRadialDimensionObjectContextData*
getRadialDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension);
KODB_API KoDbRadialDimensionLargeObjectContextData*
getRadialDimensionLargeAnnoScaleDefaultContextData(const KoDbDimension* dimension);
KODB_API KoDbDiametricDimensionObjectContextData*
getDiametricDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension);
KODB_API KoDbOrdinateDimensionObjectContextData*
getOrdinateDimensionAnnoScaleDefaultContextData(const KoDbDimension* dimension);
