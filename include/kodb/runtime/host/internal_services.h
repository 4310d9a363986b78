#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

class KoDbDatabase;
class KoDbObjectId;
class KoDbHostApplicationServices;
class KoDbGlobals;
class KoGeCircArc3d;
class KoGeMatrix3d;
class KoGePoint3d;
class KoGeVector3d;
class KoGiCommonDraw;
class KoGiViewportDraw;
class KoGiWorldDraw;
class KoDbViewport;
class KoDbEntity;
class KoDbField;
class KoDbFullSubentPath;
class KoGiContext;
class KoViewport;
struct resbuf;

/// The documents of a host with documents. The library locks, unlocks and switches them around work on a
/// database that is not the current one.
class KODB_API TarnDocumentManager
{
public:
    virtual ~TarnDocumentManager();
    virtual void* curDocument() = 0;
    virtual void* document(const KoDbDatabase* database) = 0;
    virtual Tarn::ErrorStatus lockDocument(void* document, std::int32_t lockMode, const char16_t* globalCommand,
                                           const char16_t* localCommand, bool promptIfBusy) = 0;
    virtual Tarn::ErrorStatus unlockDocument(void* document) = 0;
    virtual Tarn::ErrorStatus setCurDocument(void* document, std::int32_t lockMode, bool activate) = 0;
    /// Keeps the host from activating another document while a caller works, and lets it again; a host that
    /// cannot answers eNotImplementedYet, as by default.
    virtual Tarn::ErrorStatus disableDocumentActivation();
    virtual Tarn::ErrorStatus enableDocumentActivation();
};

/// A host function of the numbered table that the host hands out; the library calls each only when it is given.
using TarnHostFunction = void (*)();

/// What a full host offers beyond its services object: its documents, its document mode, its numbered functions
/// and the values the engine keeps at set-up. A host without documents has none (tarnInternalServices answers
/// null), and every caller then takes its path without them. Each operation here has a default that does nothing
/// and answers "nothing", so that a host overrides only what it has.
class KODB_API TarnInternalServices
{
public:
    TarnInternalServices();
    virtual ~TarnInternalServices();

    /// Told each new working database.
    virtual void workingDatabaseChanged(KoDbDatabase* database);
    /// The host's document manager, null for none.
    virtual TarnDocumentManager* documentManager();
    /// The number of open documents.
    virtual std::int32_t documentCount();
    /// How the host treats modules that work with one document only: 0 to 3.
    virtual std::int32_t documentMode();
    virtual void setDocumentMode(std::int32_t mode, std::int32_t force);
    /// Whether unloading modules must wait now.
    virtual bool unloadMustWait();
    /// One of the host's named scales: a name and the two numbers whose ratio it stands for.
    struct NamedScale
    {
        const char16_t* name;
        double paperUnits;
        double drawingUnits;
    };
    /// The host's list of named scales, handed back with releaseNamedScales; none by default.
    virtual const NamedScale* namedScales(std::int32_t& count);
    virtual void releaseNamedScales(const NamedScale* scales);
    /// A host function by its number, or null.
    virtual TarnHostFunction hostFunction(std::int32_t number);
    /// A value that the engine keeps at set-up, by index.
    virtual void* internalValue(std::int32_t index);
    /// What a unit conversion hands the host's hook before it converts, zero or empty at first.
    struct UnitConversionState
    {
        std::int32_t integers[2];
        std::int16_t shorts[2];
        double reals[2];
        std::u16string text;
    };
    /// The hooks around a unit conversion: the first is called with 1, the conversion's work area, its state and
    /// a scratch word before it converts, the second with the work area after. The library asks for each once
    /// per process; a host without them (the default) converts all the same.
    using UnitConversionBegin = void (*)(std::int32_t phase, void* work, UnitConversionState* state,
                                         std::int32_t* scratch);
    using UnitConversionEnd = void (*)(void* work);
    virtual UnitConversionBegin unitConversionBeginHook();
    virtual UnitConversionEnd unitConversionEndHook();
    /// How much of their brightness faded colours keep, in percent: 60 unless the host says otherwise.
    virtual std::int32_t fadePercentage();
    /// The most lines one view of a hatch may hold; 1,000,000 by default.
    virtual std::int32_t maximumHatchLines();
    /// Told that a hatch of the current drawing changed: `event` 1 a change (`kind` 1 of the hatch itself, with
    /// `pending` when its pattern lines wait to be made anew; 2 of its boundary object `object`), 2 the hatch traded
    /// its id with the hatch `object`, 3 an undo of the hatch or a change of the link to its boundary objects (let
    /// go, or its ids translated), 4 the end of the drawing of a hatch whose lines follow the view, or a hatch that
    /// was posted among pieces into the drawing. Nothing by default.
    virtual void hatchChanged(const KoDbObjectId& hatch, std::int32_t event, const KoDbObjectId& object,
                              std::int32_t kind, bool pending);
    /// Asked to trace anew the boundary of a hatch whose boundary objects are annotative, once the hatch took a
    /// scale it did not have. Nothing by default.
    virtual void updateHatchBoundary(const KoDbObjectId& hatch);
    /// Asked to close the host's own opens for read of an object that the library must open for write. Nothing by
    /// default.
    virtual void releaseReaders(const KoDbObjectId& object);
    /// A word of the host for the modeler-geometry entities: while non-zero an empty one draws through the modeler,
    /// a transform tells the display cache, and a modeler entity that goes purges the modeler's bulletins. 0 by
    /// default.
    virtual std::int32_t modelerHostState();
    /// Whether the user drags sub-entities interactively now, asked before they are moved: the modeler then
    /// listens to the mouse, so that the move can be broken off. False by default; a drawing whose globals say a
    /// drag runs counts as one all the same.
    virtual bool isInteractiveDrag();
    /// Whether the modeler may react to mouse interrupts while a solid's history is evaluated for a grip drag.
    /// False by default; a drawing whose globals say a drag runs allows them all the same.
    virtual bool allowsMouseInterrupts();
    /// Shows a text on the host's status line while a lengthy start-up runs (the solid modeler's load), and takes
    /// it away when that ends. Nothing by default.
    virtual void showStatusText(const char16_t* text);
    virtual void endStatusText();
    /// The displayed colour of a colour index as (red << 16) | (green << 8) | blue: the standard table's unless
    /// the host has a palette of its own.
    virtual std::uint32_t paletteColor(std::int32_t colorIndex);
    /// Shows a question with the buttons Retry and Cancel; true when the user answers Retry. The base, which
    /// cannot ask anyone, answers Cancel.
    virtual bool askRetryOrCancel(const char16_t* question);
    /// Shows a question with the buttons Yes and No, in a kind of box and with a default that the two numbers
    /// choose; the answer is 6 for Yes and 7 for No. The base, which cannot ask anyone, answers No.
    virtual std::int32_t askYesOrNo(const char16_t* question, std::int32_t kind, std::int32_t buttons);
    /// Told that the library begins to read a drawing file, with a number the host interprets (-1 from the
    /// reader of drawing files). Nothing by default.
    virtual void drawingReadBegins(std::int32_t value);
    /// Asked, before the working drawing is saved with model space current, to bring the current views of its
    /// windows into the drawing. Nothing by default.
    virtual void storeCurrentViews(KoDbDatabase* database);
    /// Takes the ids of objects whose graphics are to be regenerated; the answer is the host's, 0 by default.
    virtual std::int32_t queueForRegen(const KoDbObjectId* ids, std::int32_t count);
    /// Records the number of the error that a procedural call met (13: no object has the handle given). The base
    /// keeps it for errorNumber.
    virtual void setErrorNumber(std::int32_t number);
    std::int32_t errorNumber() const { return mErrorNumber; }
    /// Told that erased objects of a database were removed from memory; the ids are those that were asked for.
    /// A failure is reported by the caller as its own. eOk by default.
    virtual Tarn::ErrorStatus objectsReclaimed(KoDbDatabase* database, const KoDbObjectId* ids, std::int32_t count);
    /// Whether a result-buffer chain that is being released is the host's own, which the library then leaves
    /// alone. False by default.
    virtual bool keepsResultChain(const resbuf* chain);
    /// Told that objects came into the working drawing as a wblock brings them in. Nothing by default.
    virtual void objectsWblockedIn();
    /// Told that the extrusion direction of the legacy drawing layer changed.
    virtual void extrusionChanged();
    /// Writes the id of the host's current entity; leaves the id as it is when there is none.
    virtual void currentEntity(KoDbObjectId& id);
    /// The visual style of the host's current viewport: given (eNotImplementedYet by default) and asked for (the
    /// id left as it is by default).
    virtual Tarn::ErrorStatus setViewportVisualStyle(const KoDbObjectId& visualStyle);
    virtual void viewportVisualStyle(KoDbObjectId& visualStyle);
    /// Told of an event of an object whose graphics the host may keep apart, such as a dimension's breaks: the
    /// object's id and two numbers the host interprets (1, 2: its graphics changed; 3, 0: it goes). The answer is
    /// the host's and is not used; 0 and nothing else by default.
    virtual std::int32_t noteObjectEvent(const KoDbObjectId& id, std::int32_t event, std::int32_t detail);
    /// Whether the host breaks up its queue of three-dimensional regeneration; eNotApplicable by default.
    virtual Tarn::ErrorStatus setBreak3dQueueForRegen(bool breakUp);
    /// The number of the host's current viewport of the working drawing (1 is the paper-space viewport of a
    /// layout); false, leaving it, when the host shows none. False by default.
    virtual bool currentViewportNumber(std::int32_t& number);
    /// The number of the viewport the user works in; -1 when there is none, as by default.
    virtual std::int32_t currentUserViewportNumber();
    /// The windows in which the host shows the viewports of the database's current layout, linked through
    /// their `next`; null when it shows none of them (no document of the database, a document being loaded, the
    /// globals or the window list of another drawing or layout). Null by default.
    virtual KoViewport* layoutWindows(const KoDbDatabase* database);
    /// The context in which the host keeps the view history of the database's document; null by default.
    virtual void* viewHistoryContext(const KoDbDatabase* database);
    /// Told a window's view before the library changes it, with the view it is to take, so that the host can
    /// undo the change and redraw. Nothing by default.
    virtual void recordViewChange(void* context, const KoViewport& view, KoViewport* window);
    /// Told the place and size (2 or 8 bytes) of a window member before the library writes it, so that the host
    /// can undo the write. Nothing by default.
    virtual void recordWindowMember(KoViewport* window, const void* member, std::int32_t size);
    /// Brings a viewport up to date from the window that shows it, before the viewport is filed. False, changing
    /// nothing, when the host offers no such step, as by default.
    virtual bool updateViewportFromWindow(KoDbViewport* viewport, KoViewport* window);
    /// Told a viewport whose window took a changed view in a display update. Nothing by default.
    virtual void viewportViewUpdated(KoDbViewport* viewport);
    /// Whether the host shows the database's current layout with its windows (false while its window updates are
    /// suspended or its document is being loaded). False by default.
    virtual bool showsLayout(const KoDbDatabase* database);
    /// Whether a rectangle of the sheet (lower left and upper right corners, x and y) can be seen in the layout
    /// the host shows. True by default.
    virtual bool isSheetAreaVisible(const KoDbDatabase* database, const double* low, const double* high);
    /// Makes a window for a viewport that is to be shown; the host finds it as a viewport of the block given,
    /// whose window has none yet. Nothing by default.
    virtual void createViewportWindow(const KoDbObjectId& ownerBlock);
    /// Takes away a window whose viewport is no longer shown. Nothing by default.
    virtual void removeViewportWindow(KoViewport* window);
    /// Redraws a window whose rectangle on the sheet changed; true when the window must be regenerated.
    /// False by default.
    virtual bool refreshViewportWindow(KoViewport* window);
    /// Redraws the document after its windows changed. Nothing by default.
    virtual void redrawDocument();
    /// The window in which the host shows the viewport of a number in the database's current layout; null when
    /// there is none, as by default.
    virtual KoViewport* findViewportWindow(const KoDbDatabase* database, std::int32_t number);
    /// Makes a window the current one of its document, after the library made it the document's current
    /// viewport and took its view. Nothing by default.
    virtual void makeWindowCurrent(KoViewport* window);
    /// Switches the document's active window to the given one and, in the second call, back to the one that
    /// was active before. Nothing by default.
    virtual void switchActiveWindow(KoViewport* window);
    virtual void switchActiveWindowBack();
    /// Told that a window that has just been made current is the document's active one already. Nothing by
    /// default.
    virtual void keepActiveWindow(KoViewport* window);
    /// Told that layers were added to the working drawing's layer table through a transaction, once the work on
    /// them has ended, so that the host shows them.
    virtual void applyLayerTableChanges();
    /// The host's plot-style preferences: whether new drawings use colour-dependent plot styles (true by default,
    /// so that a drawing of an older release keeps them), and the names of the plot styles that new objects and
    /// layer 0 take (null when the host names none, as by default).
    virtual bool newDrawingsUseColorPlotStyles();
    virtual const char16_t* defaultPlotStyleForObjects();
    virtual const char16_t* defaultPlotStyleForLayer0();
    /// The pen table by which the colours of a drawing of an older release become plot-style names: the names of
    /// colours 1 to `count` in order. False when the host has no pen table for the drawing or cannot read its
    /// names, as by default.
    virtual bool penTableNames(const KoDbDatabase* database, std::u16string* names, std::int32_t count);
    /// The name that the host shows for a page set-up without a device; null (the stored name shows) by default.
    virtual const char16_t* noPlotDeviceName();
    /// Whether a device name given to a page set-up is to be stored as having no device. False by default.
    virtual bool replacesPlotDevice(const char16_t* deviceName);

    /// The host's own drawing of linetypes: a segment of two points, an arc, and a polyline in a viewport or the
    /// world. True when the host drew it; the base draws nothing and answers false, so that the library's own
    /// linetype generator draws the dashes.
    virtual bool tessellateLine(const KoGePoint3d* points, const KoGeMatrix3d& transform, double startWidth,
                                double endWidth, KoGiCommonDraw* draw, const KoDbObjectId& linetype, double scale);
    virtual bool tessellateArc(const KoGeCircArc3d& arc, const KoGeMatrix3d& transform, double startWidth,
                               double endWidth, KoGiCommonDraw* draw, const KoDbObjectId& linetype, double scale,
                               double extra);
    virtual bool tessellatePolyline(bool continuous, bool second, std::uint32_t count, const KoGePoint3d* points,
                                    KoGiViewportDraw* draw, const KoDbObjectId& linetype, double scale,
                                    const KoGeVector3d* normal);
    virtual bool tessellatePolyline(bool continuous, bool second, std::uint32_t count, const KoGePoint3d* points,
                                    KoGiWorldDraw* draw, const KoDbObjectId& linetype, double scale,
                                    const KoGeVector3d* normal);
    /// Told before the copy of groups after a layout copy, and before the extended data of a group's member is
    /// made to name another group. Nothing by default.
    virtual void groupMembersChanging();
    /// Asked to sort the entities of its spatial index into its cells again, as a figure whose size follows the
    /// view is drawn. Nothing by default.
    virtual void reclassifyOctTree();

    /// Draws what the host's graphics still hold back, before a highlight shows on them. Nothing by default.
    virtual void flushGraphics();
    /// The context in which the host shows highlights now (its current view), handed back with each highlight
    /// call. 0 by default.
    virtual std::int64_t highlightContext();
    /// Shows (on) or takes away (off) the highlight of the parts that the graphics markers name, of the entity
    /// that the ids lead to, outermost first. eNotSupportedInZsfApi by default: a host that shows nothing
    /// highlights nothing.
    virtual Tarn::ErrorStatus highlightMarkers(bool on, std::int32_t idCount, const KoDbObjectId* ids,
                                               std::int32_t markerCount, const std::int64_t* markers,
                                               std::int64_t context);
    /// The same for an entity as a whole.
    virtual Tarn::ErrorStatus highlightEntity(bool on, const KoDbObjectId& id, std::int64_t context);
    /// Told that a block reference must show its block anew, as after a change of the block's contents; the
    /// reference is open for read. Nothing by default.
    virtual void updateEntity(KoDbEntity* entity);
    /// Told that the regeneration of an entity begins, and that it ended. Nothing by default.
    virtual void entityRegenBegins(const KoDbEntity* entity);
    virtual void entityRegenEnds(const KoDbEntity* entity);
    /// Told, with the draw's context, the field whose text a text draws, before the text primitive, and null
    /// afterwards; null too when the text shows no field. Nothing by default.
    virtual void fieldBeingDrawn(KoGiContext* context, const KoDbField* field);
    /// Whether the host is showing highlights now; false by default.
    virtual bool isHighlightActive();
    /// Whether the host already shows the path highlighted; false by default.
    virtual bool isPathHighlighted(const KoDbFullSubentPath& path);
    /// Whether the object moves with the stretch in progress. False by default.
    virtual bool movesWithStretch(const KoDbObjectId& id);
    /// Whether a move of what points at the object may be kept against it (a leader's dragged end as the offset
    /// from its annotation): eOk lets it. eNotApplicable by default.
    virtual Tarn::ErrorStatus allowsEditAgainst(const KoDbObjectId& id);
    /// Writes the id of the viewport entity current in the working document; leaves the id as it is when there is
    /// none, as by default.
    virtual void currentViewport(KoDbObjectId& id);

    /// The current viewport record of the host's working globals, and of a document's globals: null without a
    /// host-services object, without globals or when they hold none. Setting changes nothing under the same
    /// conditions.
    KoViewport* koGetCurVP() const;
    void koSetCurVP(KoViewport* viewport);
    KoViewport* koGetDocsCurVP(const KoDbGlobals* globals) const;
    void koSetDocsCurVP(KoViewport* viewport, KoDbGlobals* globals);

    KoDbHostApplicationServices* hostServices() const { return mServices; }
    void setHAS(KoDbHostApplicationServices* services) { mServices = services; }

private:
    KoDbHostApplicationServices* mServices = nullptr;
    std::int32_t mErrorNumber = 0;
};

/// The host functions that the library copies, by number, from a full host's internal services when the host is
/// set and when set-up is validated. Every user calls its entry only when the host gave one, so that a host without
/// internal services works with none.
namespace KoDbHostCallback {

enum Number : std::int32_t {
    kSaveDrawing = 17,
    kEntityOutOfRange = 18,
    kReleaseGraphicsView = 5,
    kRedrawWindow = 7,
    kGraphicsViewReleased = 15,
    kSelectDisplay = 19,
    kCurrentDisplay = 20,
    kChangeWindowView = 22,
    kSnapStyleChanged = 23,
    kDisplayOfGlobals = 24,
    kBeginWindowViewChange = 25,
    kShowUcsIcon = 27,
    kHideUcsIcon = 28,
    kBeginViewportDisplay = 31,
    kEndViewportDisplay = 32,
    kBeginSheetDisplay = 33,
    kEndSheetDisplay = 34,
    kDrawGrid = 35,
    kEraseGrid = 36,
    kGridSwitched = 37,
    kCloseObject = 38,
    kEntityLeavesView = 39,
    kTransactionManager = 41,
    kRegenerateEntity = 42,
    kXrefBaseFolder = 53,
    kReadDrawingFailed = 57,
    kReadLegacyExtendedData = 60,
    kBlockContentsChanged = 73,
    kBackgroundColor = 111,
    kSuppressBackgroundFill = 132,
    kKeepBackgroundFill = 133,
    kDrawOrderChanged = 126,
    kConversionFailed = 127,
    kResourceModule = 129,
    kEchoSink = 134,
    kEchoPredicate = 135,
    kMTextHalfResize = 138,
    kViewportOfRecord = 139,
    kPointRefSubentity = 140,
    kDimensionAssociation1 = 141,
    kDimensionAssociation2 = 142,
    kDimensionAssociationNotice = 143,
    kGripOrientation = 144,
    kSettingText = 95,
};

/// What the display functions that a viewport's display update calls take. The host names its displays by
/// handles of its own; a window is the record that shows a viewport.
using ReleaseGraphicsView = void (*)(void* graphicsView);
using RedrawWindow = void (*)(std::int32_t mode, KoViewport* window);
using Notice = void (*)();
using SelectDisplay = void (*)(void* display, std::int32_t, std::int32_t);
using CurrentDisplay = void* (*)();
using ChangeWindowView = void (*)(const KoViewport* view, std::int32_t mode);
using DisplayOfGlobals = void* (*)(KoDbGlobals* globals);
using WindowNotice = void (*)(KoViewport* window);
using GridSwitched = void (*)(bool off);
/// The colour behind the drawing, packed with red in the lowest byte, then green, then blue.
using BackgroundColor = std::uint32_t (*)();
/// The two answers of whether a text's background fill is left out: it is when the first is true and the second
/// false.
using BackgroundFillAnswer = bool (*)();
/// Answers 0 when a middle-attached MText whose side is dragged keeps its middle, moving its location by half.
using MTextHalfResize = std::int32_t (*)();
/// Answers the host's window that shows the tiled viewport record of an id, or null when none shows it.
using ViewportOfRecord = KoViewport* (*)(const KoDbObjectId& record);
/// The piece of a polyline vertex that a point reference snaps to, made for the caller, who deletes it; null for none.
using PointRefSubentity = KoDbEntity* (*)(const KoDbObjectId& vertex);
/// The text of one of the host's numbered settings, put into text.
using SettingText = void (*)(std::u16string& text, std::int32_t setting);
/// Told the status of a drawing that the reader of drawing files could not read into a new database.
using ReadDrawingFailed = void (*)(Tarn::ErrorStatus status);
/// Asked, before the working drawing is saved with paper space current, to bring the current views into the
/// drawing; the library passes 1.
using SaveDrawing = void (*)(std::int32_t mode);

} // namespace KoDbHostCallback

/// The same numbers, as the internal services hand them out.
namespace TarnHostFunctionNumber = KoDbHostCallback;
