#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/resbuf/selection_set.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/geometry/legacy/legacy_state.h>
#include <kodb/platform/export.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KoDbDatabase;
class KoDbEntity;
class KoDbHostApplicationProgressMeter;
class KoDbHostApplicationServices;
class KoDbLayerCache;
class KoDbLayerIndexUpdater;
class KoGiClipBoundary;
class KoGiContext;
class KoViewport;
class KoDbZombieArray;
class CBlob;
class KoRxObject;
namespace kodb {
struct spstuff;
}

/// The working state of one open document that is not part of its drawing: the shared selection sets, the
/// results of the last area and intersection computations, the current hatch and gradient settings, the current
/// viewport and drawing context, and the databases opened without a document. There is one default instance; the
/// host makes one per document and tells the library which one is current. A host that keeps display, selection
/// or regeneration state derives from it. The default instance serves the drawings of every thread that works
/// without a document: what their work marks there (the saving mark, the recording flags, the loaded-font and
/// changed-layers marks, the last dimension) is each thread's own.
class KODB_API KoDbGlobals
{
public:
    KoDbGlobals();
    virtual ~KoDbGlobals();
    KoDbGlobals(const KoDbGlobals&) = delete;
    KoDbGlobals& operator=(const KoDbGlobals&) = delete;

    /// The proxies of the document's drawings, counted by the application of their classes; made on first use.
    virtual KoDbZombieArray* GetZombieArrayPtr();

    /// The data records of the document's embedded items, in the order they were listed. The list holds one
    /// reference to each and gives them up when the globals end. Appending answers the record's position;
    /// finding answers -1 for a record not listed; removing drops the list's reference.
    std::int32_t appendOleRecord(CBlob* record);
    std::int32_t findOleRecord(const CBlob* record) const;
    void removeOleRecordAt(std::int32_t position);
    std::vector<CBlob*> oleRecords() const;

    /// The host's meter for the document's long operations, which the host owns (null when it gave none). A read
    /// of a drawing file sets its limit and starts it; the host stops it.
    KoDbHostApplicationProgressMeter* workingProgressMeter() const { return mWorkingProgressMeter; }
    void setWorkingProgressMeter(KoDbHostApplicationProgressMeter* meter) { mWorkingProgressMeter = meter; }

    /// Whether a database may take another layer as its layer "0" (while the host repairs one, say).
    bool allowsLayerZeroReplacement() const { return mAllowLayerZeroReplacement; }
    void setAllowsLayerZeroReplacement(bool allow) { mAllowLayerZeroReplacement = allow; }
    /// Whether an entity that takes the properties of another falls back to the source drawing's current layer
    /// and linetype when it cannot take the source's own; off unless the host sets it.
    bool fallsBackToCurrentProperties() const { return mFallBackToCurrentProperties; }
    void setFallsBackToCurrentProperties(bool fallBack) { mFallBackToCurrentProperties = fallBack; }
    /// Whether an object keeps the id of a persistent reactor that was erased for good in its list, instead of
    /// dropping it at the next notification; off unless the host sets it.
    bool keepsErasedReactorIds() const { return mKeepErasedReactorIds; }
    void setKeepsErasedReactorIds(bool keep) { mKeepErasedReactorIds = keep; }
    /// Whether the host's document is left untold when the working drawing takes another current annotation
    /// scale (while the host itself sets it, say).
    bool suppressesScaleNotice() const { return mSuppressScaleNotice; }
    void setSuppressesScaleNotice(bool suppress) { mSuppressScaleNotice = suppress; }
    /// A flag that hatch operations raise while they work (see PlantBlocker); what it holds back is the host's.
    std::uint8_t plantBlocked() const { return mPlantBlocked; }
    void setPlantBlocked(std::uint8_t blocked) { mPlantBlocked = blocked; }
    /// Raised while a hatch brings its lines up to date with views that changed; what it holds back is the host's.
    std::uint8_t updatingViews() const { return mUpdatingViews; }
    void setUpdatingViews(std::uint8_t updating) { mUpdatingViews = updating; }
    /// Whether a hatch of the host's working drawing that lets go of its boundary objects says so on the command
    /// line; off unless the host sets it.
    bool tellsOfLostHatchBoundary() const { return mTellOfLostHatchBoundary; }
    void setTellsOfLostHatchBoundary(bool tell) { mTellOfLostHatchBoundary = tell; }
    /// The boundary tolerance of hatch boundary tracing: boundary objects whose ends, or an end and another
    /// object, lie within half of it count as meeting, so that a trace bridges such gaps. 0 at first: ends then
    /// meet only within 1e-6. A negative value counts as 0.
    double boundaryTolerance() const { return mBoundaryTolerance; }
    void setBoundaryTolerance(double tolerance) { mBoundaryTolerance = tolerance > 0.0 ? tolerance : 0.0; }
    /// While set, region building takes two points of a loop as one when each of their coordinates differs by less
    /// than 0.005, where it otherwise asks for equal points; a hatch sets it for a second try at a loop's region.
    bool relaxedLoopTolerance() const { return mRelaxedLoopTolerance; }
    void setRelaxedLoopTolerance(bool relaxed) { mRelaxedLoopTolerance = relaxed; }
    /// While non-zero the working drawing refuses a new DIMSHO (eIsReading); 0 unless the host sets it.
    std::int16_t dimshoLock() const { return mDimshoLock; }
    void setDimshoLock(std::int16_t lock) { mDimshoLock = lock; }
    /// Set while the document's drawing is written by a save through a file handle, after the host brought its
    /// views into the drawing, so that they are not brought in again meanwhile.
    bool savingDrawing() const;
    void setSavingDrawing(bool saving);

    virtual std::int16_t GetReturnSplineControlPoints() const { return mReturnSplineControlPoints; }
    virtual void SetReturnSplineControlPoints(std::int16_t value) { mReturnSplineControlPoints = value; }

    virtual double GetIntersectionX() const { return mIntersectionX; }
    virtual void SetIntersectionX(double value) { mIntersectionX = value; }
    virtual double GetIntersectionY() const { return mIntersectionY; }
    virtual void SetIntersectionY(double value) { mIntersectionY = value; }

    virtual void SetCurrentEntityAddress(std::int64_t address) { mCurrentEntityAddress = address; }
    virtual std::int64_t GetCurrentEntityAddress() const { return mCurrentEntityAddress; }
    virtual std::int64_t* GetCurrentEntityAddressPtr() { return &mCurrentEntityAddress; }

    // The hatch and gradient settings. The second argument of each setter is for derived hosts; it is ignored
    // here. Names and colours too long for their fields leave the field unchanged.
    virtual void SetHatchPatternAngle(double angle, std::int16_t unused);
    virtual void SetDoubleHatchPattern(std::int16_t value, std::int16_t unused);
    virtual void SetHatchPatternName(const char16_t* name, std::int16_t unused);
    virtual void SetHatchPatternScale(double scale, std::int16_t unused);
    virtual void SetHatchPatternSpacing(double spacing, std::int16_t unused);
    virtual void SetGradientAngle(double angle, std::int16_t unused);
    virtual void SetGradientName(const char16_t* name, std::int16_t unused);
    virtual void SetGradientColor1(const char16_t* color, std::int16_t unused);
    virtual void SetGradientColor2(const char16_t* color, std::int16_t unused);
    virtual void SetGradientColorState(std::int32_t state, std::int16_t unused);
    virtual void SetGradientCentered(std::int32_t centered, std::int16_t unused);
    virtual void SetGradientLum(double luminance, std::int16_t unused);

    virtual std::int32_t GetTextQlty() const { return 50; }
    /// The background colour that the host gives metafile output, from its internal variable "WMFBKGND"; 0 while
    /// the host keeps none.
    virtual std::int16_t GetWmfBackground() const;
    virtual void SetArea(double area) { mArea = area; }
    virtual void SetPerimeter(double perimeter) { mPerimeter = perimeter; }
    virtual bool GetDragReturn() const { return false; }
    virtual std::int16_t GetEdgeMode() const { return 0; }
    /// Non-zero when the host has fills switched off, so that multilines draw no fill; 0 here.
    virtual std::int16_t GetMlineFillOff() const { return 0; }
    /// A run of segments to which the host restricts the drawing of lightweight polylines: its length (0 draws
    /// them whole) and the index of its first segment; both 0 here.
    virtual std::uint32_t GetPlineSegmentCount() const { return 0; }
    virtual std::uint32_t GetPlineFirstSegment() const { return 0; }
    /// Non-zero when the host records the graphics changes of the vertices that fitting and straightening a
    /// polyline or a mesh change; 0 here.
    virtual std::int16_t GetRecordFitGraphics() const { return 0; }
    /// Non-zero while the host's state is one in which a new dimension is not recorded as the last dimension to
    /// continue from; 0 here, so that without a host every new dimension of the working drawing is recorded.
    virtual std::int16_t GetLastDimensionState() const { return 0; }
    /// Set once a polyline with widths was exploded into lines and arcs, which carry none, so that the host can
    /// tell the user; the host clears it.
    bool explodedWidths() const { return mExplodedWidths; }
    void setExplodedWidths(bool exploded) { mExplodedWidths = exploded; }
    /// Set while a graphics text style measures a string: loading the fonts of a style number then keeps the
    /// fonts the measuring style made current, rather than reading the drawing's style of that number.
    bool measuringText() const { return mMeasuringText; }
    void setMeasuringText(bool measuring) { mMeasuringText = measuring; }
    /// Set when the shape-font engine made a font current that the font map or the host's answer named in place
    /// of the one asked for; the host clears it.
    bool fontLoaded() const;
    void setFontLoaded(bool loaded);
    /// The lower-left and upper-right corners (x, y) of the box that a graphics text style's extents found last.
    void setTextExtents(const double lower[2], const double upper[2])
    {
        mTextExtents[0] = lower[0];
        mTextExtents[1] = lower[1];
        mTextExtents[2] = upper[0];
        mTextExtents[3] = upper[1];
    }
    void getTextExtents(double lower[2], double upper[2]) const
    {
        lower[0] = mTextExtents[0];
        lower[1] = mTextExtents[1];
        upper[0] = mTextExtents[2];
        upper[1] = mTextExtents[3];
    }
    /// What a graphics text style made current for drawing text when it loaded its fonts last.
    struct TextDrawSettings
    {
        std::int32_t generationFlags = 0; ///< 2 backward, 4 upside down
        bool vertical = false;
        double textSize = 0.0;
        double widthFactor = 1.0;
        double obliquingAngle = 0.0;
    };
    const TextDrawSettings& textDrawSettings() const { return mTextDrawSettings; }
    void setTextDrawSettings(const TextDrawSettings& settings) { mTextDrawSettings = settings; }
    virtual std::int32_t GetGenListDepth() const { return 0; }
    virtual bool GetIsDragging() const { return false; }
    /// How dragged faces, edges or vertices of a solid move (0: their neighbours extend to follow them).
    virtual std::int32_t GetSubentDragMode(bool verticesOnly) const
    {
        (void)verticesOnly;
        return 0;
    }
    /// The name of the command the host runs now; null and eNotApplicable here, where there is no host.
    virtual Tarn::ErrorStatus getCurrentCommandName(const char16_t*& name) const
    {
        name = nullptr;
        return Tarn::eNotApplicable;
    }
    virtual std::int32_t GetRegenInterrupt() const { return 0; }

    // Display, selection and regeneration state that only a host keeps: none here.
    virtual void* GetBox0Stuff() const { return nullptr; }
    virtual void* GetDisplayXPixelSize() const { return nullptr; }
    virtual void* GetDisplayYPixelSize() const { return nullptr; }
    /// The width over the height of the host's drawing area, which new views and viewports are given; a square
    /// area here.
    virtual double GetAspectRatio() const { return 1.0; }
    virtual KoDbSSet* GetEntitySelectionSetPtr() const { return nullptr; }
    virtual KoDbSSet* GetExplodeSet() const { return nullptr; }
    virtual KoDbSSet* GetOopsSelectionSetPtr() const { return nullptr; }
    virtual void* GetRegenStack() const { return nullptr; }
    virtual const char16_t* GetSaveFilename() const { return nullptr; }
    virtual char16_t* GetTerminalInputBuffer() const { return nullptr; }
    virtual void* GetViewportWindowDataPtr() const { return nullptr; }
    virtual void* GetViewportWindowList() const { return nullptr; }
    virtual void SetViewportWindowList(void* list) { (void)list; }

    double hatchPatternAngle() const { return mHatchPatternAngle; }
    std::int16_t doubleHatchPattern() const { return mDoubleHatchPattern; }
    const char16_t* hatchPatternName() const { return mHatchPatternName; }
    double hatchPatternScale() const { return mHatchPatternScale; }
    double hatchPatternSpacing() const { return mHatchPatternSpacing; }
    double gradientAngle() const { return mGradientAngle; }
    const char16_t* gradientName() const { return mGradientName; }
    const char16_t* gradientColor1() const { return mGradientColor1; }
    const char16_t* gradientColor2() const { return mGradientColor2; }
    std::int32_t gradientColorState() const { return mGradientColorState; }
    std::int32_t gradientCentered() const { return mGradientCentered; }
    double gradientLum() const { return mGradientLum; }
    double area() const { return mArea; }
    double perimeter() const { return mPerimeter; }

    // The shared selection sets.
    KoDbSSet* GetBlockSet() { return &mBlockSet; }
    KoDbSSet* GetSplineSet() { return &mSplineSet; }
    KoDbSSet* GetKoDbSet() { return &mObjectSet; }
    KoDbSSet* GetCurveSet() { return &mCurveSet; }
    KoDbSSet* GetTempAcisCurveSet() { return &mTempModelerCurveSet; }
    KoDbSSet* GetLocalSet() { return &mLocalSet; }

    /// The third legacy transform record.
    kodb::LegacyTransform* GetThirdTransform() { return &mTransforms[2]; }
    kodb::LegacyTransform* transform(int index) { return &mTransforms[index]; }
    /// What the legacy geometry layer keeps for this document; the working one while these globals are.
    kodb::LegacyGeometryState& legacyState() { return mLegacyState; }

    /// The colour given to block insertions, by block until the host changes it.
    const KoCmEntityColor& blockInsertionColor() const { return mBlockInsertionColor; }
    void setBlockInsertionColor(const KoCmEntityColor& color) { mBlockInsertionColor = color; }
    const KoCmEntityColor& secondColor() const { return mSecondColor; }

    /// The paper-space view state of the document, into which the undo of a paper-space switch copies the state
    /// of the layout that is current again: the library's process-wide model state until the host points it at a
    /// value of its own. Null sets it back to that default.
    kodb::spstuff* GetModelPaperStateAlias() const;
    void SetModelPaperStateAlias(kodb::spstuff* state) { mModelPaperState = state; }

    /// The width-to-height ratio of the document's window by which a new paper-space viewport is made to show
    /// the whole sheet; 0, as at first, when the host gives none: the sheet's height is then the view height.
    double paperSpaceViewRatio() const { return mPaperSpaceViewRatio; }
    void setPaperSpaceViewRatio(double ratio) { mPaperSpaceViewRatio = ratio; }

    /// Raised while a display update hands a window its changed view, so that the host can tell that change from
    /// its own.
    std::int16_t windowViewChanging() const { return mWindowViewChanging; }
    void setWindowViewChanging(std::int16_t value) { mWindowViewChanging = value; }

    KoViewport* currentViewport() const { return mCurrentViewport; }
    /// Stores the viewport; when it changed, the document database checks its annotation scale against it next.
    void SetCurrentViewport(KoViewport* viewport);
    KoGiContext* koGiContext() const { return mGiContext; }
    void SetKoGiContext(KoGiContext* context) { mGiContext = context; }
    double GetEndPointFuzzSquare() const { return mEndPointFuzzSquare; }
    void SetEndPointFuzzSquare(double value) { mEndPointFuzzSquare = value; }
    /// The blocks "*Paper_Space" and "*Model_Space" of the working database, kept when it becomes the working one;
    /// the last that any thread made working, as each thread has its own working database.
    KoDbObjectId paperSpaceBlockId() const;
    KoDbObjectId modelSpaceBlockId() const;
    void setSpaceBlockIds(KoDbObjectId paperSpace, KoDbObjectId modelSpace);
    /// The document's own distance units and precision, and how stacked fractions look: the height factor and the
    /// style (above 0 diagonal). Formatting takes them when it is asked for the document's settings.
    std::int16_t linearUnits() const { return mLinearUnits; }
    std::int16_t linearPrecision() const { return mLinearPrecision; }
    void setLinearUnits(std::int16_t units, std::int16_t precision)
    {
        mLinearUnits = units;
        mLinearPrecision = precision;
    }
    double stackedFractionHeight() const { return mStackedFractionHeight; }
    std::int32_t fractionStyle() const { return mFractionStyle; }
    void setStackedFractions(double height, std::int32_t style)
    {
        mStackedFractionHeight = height;
        mFractionStyle = style;
    }

    /// How recordings of graphics are made for this document: kDropOldPolylineNormals leaves the normals out of
    /// polylines recorded for formats before version 24.
    enum RecordingFlag : std::uint32_t { kDropOldPolylineNormals = 0x2 };
    std::uint32_t recordingFlags() const;
    void setRecordingFlags(std::uint32_t flags);

    /// The modification flags of the document's drawing (DBMOD), and whether its entities draw in the ghost
    /// colour. The flags may be read and set on any thread: the saves of the document's databases on threads of
    /// their own each set them back to what they found.
    std::int32_t dbmod() const { return mDbmod.load(std::memory_order_relaxed); }
    /// Sets the flags and answers those they replace, in one step.
    std::int32_t exchangeDbmod(std::int32_t flags) { return mDbmod.exchange(flags, std::memory_order_relaxed); }
    /// Turns some flags on and others off in one step, keeping what another thread sets meanwhile; answers the
    /// flags they replace.
    std::int32_t changeDbmod(std::int32_t turnOn, std::int32_t turnOff)
    {
        std::int32_t before = mDbmod.load(std::memory_order_relaxed);
        while (!mDbmod.compare_exchange_weak(before, (before & ~turnOff) | turnOn, std::memory_order_relaxed))
            ;
        return before;
    }
    void setDbmod(std::int32_t flags) { mDbmod.store(flags, std::memory_order_relaxed); }
    /// The undo controller's mark, in one step: 0 clears the flags; other bits are turned on in the low byte, which
    /// is then copied into the second byte. Answers the flags before and gives those after.
    std::int32_t markDbmod(std::int32_t bits, std::int32_t& after)
    {
        std::int32_t before = mDbmod.load(std::memory_order_relaxed);
        do {
            const std::int32_t low = (before | bits) & 0xFF;
            after = bits == 0 ? 0 : (before & ~0xFFFF) | low | (low << 8);
        } while (!mDbmod.compare_exchange_weak(before, after, std::memory_order_relaxed));
        return before;
    }
    bool drawsInGhostColor() const { return mDrawInGhostColor; }
    void setDrawsInGhostColor(bool ghost) { mDrawInGhostColor = ghost; }
    /// Whether an object replayed by undo or redo keeps its mark that it asked to be drawn again at every scale;
    /// off at start, so that undo takes the mark back.
    bool keepsRegenerationMarks() const { return mKeepRegenerationMarks; }
    void setKeepsRegenerationMarks(bool keep) { mKeepRegenerationMarks = keep; }

    /// Whether objects closed after a write are reported to the host's document listener.
    bool reportsWriteCloses() const { return mReportsWriteCloses; }
    void setReportsWriteCloses(bool report) { mReportsWriteCloses = report; }
    KoDbDatabase* documentDatabase() const { return mDocumentDatabase; }
    void setDocumentDatabase(KoDbDatabase* database) { mDocumentDatabase = database; }

    /// What the document keeps of its drawing's layers by their place; made with the globals under a full host
    /// (one that offers its internal services), else by createLayerCache, and null until then.
    KoDbLayerCache* layerCache() const { return mLayerCache.get(); }
    /// Makes an empty layer cache when there is none.
    void createLayerCache();
    /// What the layers of the document's drawing report their additions and changes to; null for none, as at
    /// first. Not owned.
    KoDbLayerIndexUpdater* layerIndexUpdater() const { return mLayerIndexUpdater; }
    void setLayerIndexUpdater(KoDbLayerIndexUpdater* updater) { mLayerIndexUpdater = updater; }

    /// The clip boundaries, asked of the host on first use; a null answer is asked again next time.
    KoGiClipBoundary* GetClipBoundary();

    const std::u16string& localKeywordBuffer() const { return mLocalKeywords; }
    void SetRxLocalKWBuf(const char16_t* text) { mLocalKeywords = text ? text : u""; }

    // The databases opened without a document under these globals.
    void addStandaloneDb(KoDbDatabase* database) { mStandaloneDatabases.push_back(database); }
    void removeStandaloneDb(KoDbDatabase* database);
    const std::vector<KoDbDatabase*>& standaloneDatabases() const { return mStandaloneDatabases; }

    // State of the transaction, long-transaction, block and table functions.
    /// The two lines that show what an audit is doing, each up to 132 characters.
    const std::u16string& auditStatusLine(int index) const { return mAuditStatus[index]; }
    void setAuditStatusLine(int index, std::u16string line) { mAuditStatus[index] = std::move(line); }
    std::int16_t xrefCheckFlag() const { return mXrefCheckFlag; }
    void setXrefCheckFlag(std::int16_t value) { mXrefCheckFlag = value; }
    std::int32_t changedLayerTable() const { return mChangedLayerTable; }
    void setChangedLayerTable(std::int32_t value) { mChangedLayerTable = value; }

    // What the layers of the document's drawing tell it.
    /// Set when a layer record that was changed is closed; the host clears it.
    bool layersChanged() const;
    void setLayersChanged(bool changed);
    /// The stamp that layer filters built for external references are valid for; it advances whenever a changed
    /// layer record of the document is closed.
    std::uint32_t layerFilterStamp() const { return mLayerFilterStamp.load(std::memory_order_relaxed); }
    void advanceLayerFilterStamp() { mLayerFilterStamp.fetch_add(1, std::memory_order_relaxed); }
    /// Set when a layer of the working drawing was thawed, so that the drawing is regenerated; the host clears it.
    bool regenerationMarked() const { return mRegenerationMarked; }
    void setRegenerationMarked(bool marked) { mRegenerationMarked = marked; }
    /// Whether layerRecordClosed is told of every changed layer record that is closed; off by default.
    bool noticesLayerCloses() const { return mNoticesLayerCloses; }
    void setNoticesLayerCloses(bool notice) { mNoticesLayerCloses = notice; }
    /// A host that shows the drawing hears here that a layer of the working drawing was thawed (the drawing wants
    /// regenerating), that one was frozen while a layout is current (the viewports want refreshing), and, when it
    /// asked for it, that a changed layer record was closed. Nothing is done here.
    virtual void layerThawed(KoDbObjectId layer) { (void)layer; }
    virtual void layerFrozenInLayout(KoDbObjectId layer) { (void)layer; }
    virtual void layerRecordClosed(KoDbObjectId layer) { (void)layer; }
    std::uint64_t* hostFileWords() { return mHostFileWords; }
    std::int32_t layerOperationCount() const { return mLayerOperationCount; }
    void setLayerOperationCount(std::int32_t value) { mLayerOperationCount = value; }
    KoDbObjectId activeLongTransaction() const { return mActiveLongTransaction; }
    void setActiveLongTransaction(KoDbObjectId id) { mActiveLongTransaction = id; }
    std::int32_t restrictedSelection() const { return mRestrictedSelection; }
    void setRestrictedSelection(std::int32_t value) { mRestrictedSelection = value; }
    /// The objects that boundary tracing made and that go again when it is done, in the order of their making.
    std::vector<KoDbObjectId>& eraseList() { return mEraseList; }
    /// Empties the erase list; the objects themselves are left alone.
    void del_hblocklist() { mEraseList.clear(); }

    // The solid modeler of this document.
    /// Non-zero: new modeler curves keep their geometry in the solid modeler rather than the geometry library.
    std::int16_t modelerSetting() const { return mModelerSetting; }
    void setModelerSetting(std::int16_t value) { mModelerSetting = value; }
    /// The modeler's absolute resolution, written after each load of the modeler.
    double modelerResolution() const { return mModelerResolution; }
    void setModelerResolution(double value) { mModelerResolution = value; }
    /// The word through which long geometry computations learn that they may be interrupted (kInterruptsAllowed)
    /// and tell that one was (kInterrupted). The globals keep one of their own, clear, until the host points them
    /// at its word; clearing kInterrupted after a break is the host's business.
    enum InterruptBit : std::uint32_t { kInterrupted = 0x40, kInterruptsAllowed = 0x80 };
    std::uint32_t* interruptWord() const { return mInterruptWord; }
    void setInterruptWord(std::uint32_t* word) { mInterruptWord = word ? word : &mOwnInterruptWord; }
    /// Latches a break: when the word allows interrupts and the host says the user asked to stop, kInterrupted is
    /// set in the word and the answer is 1; otherwise the word is left alone and the answer is 0.
    std::int32_t latchInterrupt();
    /// Whether loading the modeler is announced on the text output rather than through the host.
    bool isQuiet() const { return mQuiet; }
    void setQuiet(bool quiet) { mQuiet = quiet; }
    /// The top bit asks that the modeler's undo bulletins be purged whenever a modeler entity goes.
    std::uint8_t modelerFlags() const { return mModelerFlags; }
    void setModelerFlags(std::uint8_t flags) { mModelerFlags = flags; }

    /// The spacing that the document's single-line texts draw with as their tracking, taken only within 0.75 to
    /// 4.0; 0, the start, leaves each text style's own.
    double textTracking() const { return mTextTracking; }
    void setTextTracking(double tracking) { mTextTracking = tracking; }

    /// The handle of the last dimension that the document made or laid out, which the host continues from (the
    /// dimensions keep it, the globals own it); setting one deletes the one before. Null for none. A handle of a
    /// dimension in a drawing names that drawing, and goes when the drawing does (forgetLastDimensionOf), so that
    /// it never leads to freed memory.
    KoRxObject* lastDimension() const;
    void setLastDimension(KoRxObject* handle, const KoDbDatabase* database = nullptr);
    /// Deletes the handle of the last dimension when it names a dimension of the drawing, which is going.
    void forgetLastDimensionOf(const KoDbDatabase* database);

    /// The visual styles that the document has in use (the host names them, for the views that show them): a
    /// style named here is not erased. Naming a style twice keeps it in use until it is let go twice.
    void holdVisualStyle(KoDbObjectId style) { mVisualStylesInUse.push_back(style); }
    void releaseVisualStyle(KoDbObjectId style);
    bool isVisualStyleInUse(KoDbObjectId style) const;

private:
    std::vector<KoDbObjectId> mVisualStylesInUse;
    KoCmEntityColor mBlockInsertionColor;
    KoCmEntityColor mSecondColor;
    kodb::LegacyTransform mTransforms[3];
    KoDbSSet mBlockSet, mSplineSet, mObjectSet, mCurveSet, mTempModelerCurveSet, mLocalSet;
    std::u16string mLocalKeywords;
    std::int64_t mCurrentEntityAddress = 0;
    double mArea = 0.0;
    double mPerimeter = 0.0;
    std::int16_t mReturnSplineControlPoints = 1;
    double mIntersectionX = 0.0;
    double mIntersectionY = 0.0;
    double mHatchPatternAngle = 0.0;
    std::int16_t mDoubleHatchPattern = -1;
    char16_t mHatchPatternName[35] = {};
    double mHatchPatternScale = 1.0;
    double mHatchPatternSpacing = 1.0;
    double mGradientAngle = 0.0;
    char16_t mGradientName[32] = u"LINEAR";
    char16_t mGradientColor1[16] = u"RGB:000,000,255";
    char16_t mGradientColor2[16] = u"RGB:255,255,153";
    std::int32_t mGradientColorState = 1;
    std::int32_t mGradientCentered = 1;
    double mGradientLum = 1.0;
    KoViewport* mCurrentViewport = nullptr;
    KoGiContext* mGiContext = nullptr;
    double mEndPointFuzzSquare = 0.0;
    KoDbDatabase* mDocumentDatabase = nullptr;
    KoGiClipBoundary* mClipBoundary = nullptr;
    std::vector<KoDbDatabase*> mStandaloneDatabases;
    std::int16_t mXrefCheckFlag = 0;
    std::u16string mAuditStatus[2];
    std::int32_t mChangedLayerTable = 0;
    bool mLayersChanged = false;
    std::atomic<std::uint32_t> mLayerFilterStamp{1};
    bool mRegenerationMarked = false;
    bool mNoticesLayerCloses = false;
    bool mReportsWriteCloses = false;
    std::uint8_t mPlantBlocked = 0;
    bool mSuppressScaleNotice = false;
    bool mTellOfLostHatchBoundary = false;
    double mBoundaryTolerance = 0.0;
    bool mRelaxedLoopTolerance = false;
    std::uint8_t mUpdatingViews = 0;
    std::int16_t mDimshoLock = 0;
    bool mSavingDrawing = false;
    std::atomic<std::int32_t> mDbmod{0};
    bool mDrawInGhostColor = false;
    bool mKeepRegenerationMarks = false;
    std::uint32_t mRecordingFlags = 0;
    std::int16_t mLinearUnits = 2;
    std::int16_t mLinearPrecision = 4;
    double mStackedFractionHeight = 0.7;
    std::int32_t mFractionStyle = 0;
    mutable std::mutex mSpaceBlocksLock;
    KoDbObjectId mPaperSpaceBlock;
    KoDbObjectId mModelSpaceBlock;
    std::uint64_t mHostFileWords[3] = {0, 0, 0};
    std::int32_t mLayerOperationCount = 0;
    bool mAllowLayerZeroReplacement = false;
    bool mFallBackToCurrentProperties = false;
    bool mKeepErasedReactorIds = false;
    KoDbHostApplicationProgressMeter* mWorkingProgressMeter = nullptr;
    KoDbObjectId mActiveLongTransaction;
    std::int32_t mRestrictedSelection = 0;
    std::vector<KoDbObjectId> mEraseList;
    std::int16_t mModelerSetting = 0;
    double mModelerResolution = 0.0;
    std::uint32_t mOwnInterruptWord = 0;
    bool mExplodedWidths = false;
    bool mMeasuringText = false;
    bool mFontLoaded = false;
    double mTextExtents[4] = {0.0, 0.0, 0.0, 0.0};
    TextDrawSettings mTextDrawSettings;
    std::uint32_t* mInterruptWord = &mOwnInterruptWord;
    bool mQuiet = false;
    std::uint8_t mModelerFlags = 0;
    double mTextTracking = 0.0;
    kodb::LegacyGeometryState mLegacyState;
    KoDbZombieArray* mZombieArray = nullptr;
    mutable std::mutex mOleRecordsLock;
    std::vector<CBlob*> mOleRecords;
    kodb::spstuff* mModelPaperState = nullptr;
    double mPaperSpaceViewRatio = 0.0;
    std::int16_t mWindowViewChanging = 0;
    std::unique_ptr<KoRxObject> mLastDimension;
    std::unique_ptr<KoDbLayerCache> mLayerCache;
    KoDbLayerIndexUpdater* mLayerIndexUpdater = nullptr;
    const KoDbDatabase* mLastDimensionDatabase = nullptr;
};

/// The host's working globals, or the default globals when it has none or there is no host.
KODB_API KoDbGlobals* kodbCurrentGlobals(const KoDbHostApplicationServices* services);

/// Keeps the external-reference check flag of the current document's globals for its lifetime.
class KODB_API SaveAndRestoreXtCheck
{
public:
    SaveAndRestoreXtCheck();
    ~SaveAndRestoreXtCheck();
    SaveAndRestoreXtCheck(const SaveAndRestoreXtCheck&) = delete;
    SaveAndRestoreXtCheck& operator=(const SaveAndRestoreXtCheck&) = delete;

private:
    KoDbGlobals* mGlobals;
    std::int16_t mSaved = 0;
};

/// The process-wide default globals.
KODB_API KoDbGlobals* getDefaultGlobals();
/// Makes a graphics context the one of the working globals (kodbCurrentGlobals of the host); answers the one before.
KODB_API KoGiContext* kodbSetDefaultKoGiContext(KoGiContext* context);
/// The units in which line weights are shown to the user: 1 millimetres (as at start), 0 inches.
KODB_API std::int16_t kodbLineWeightUnits();
KODB_API void kodbSetLineWeightUnits(std::int16_t units);
/// The globals under which a database was made; the current globals for null.
KODB_API KoDbGlobals* getGlobalsOf(const KoDbDatabase* database);

/// Makes the plane the coordinate system of the current space of the database's globals (the working ones for a
/// null database) and recomputes the legacy matrices.
KODB_API void setcs(const kodb::LegacyUcsPlane& plane, const KoDbDatabase* database);

/// The block insertion colour of the globals of the entity's database; eInvalidInput when there are none.
KODB_API Tarn::ErrorStatus kodbiGetBlockInsertionColor(KoDbEntity* entity, KoCmEntityColor& colour);
KODB_API Tarn::ErrorStatus kodbiSetBlockInsertionColor(KoDbEntity* entity, const KoCmEntityColor& colour);

/// 1 when the text is a gradient colour "RGB:rrr,ggg,bbb" with three decimal digits to each part, else 0.
KODB_API std::int32_t validateGradientColorString(const char16_t* text);
/// Writes the default name of space 0, 1 or 2 into a buffer of 256 characters; false for another index.
KODB_API bool kodbDefaultLayoutName(std::int32_t index, char16_t* buffer);
