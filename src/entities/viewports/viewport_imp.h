#pragma once

#include <kodb/entities/viewports/viewport.h>
#include <kodb/entities/viewports/viewport_window.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector2d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/symbols/views/ucs_plane.h>

#include "database/entities/entity_imp.h"
#include "database/ids/handle_order.h"
#include "symbols/views/side_records.h"

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class KoDbDatabase;
class KoDbGlobals;
class KoDbVXTable;

namespace kodb {

/// The bits of a viewport's status word. Bits 0 to 21 are filed; the others are state of the running session.
enum ViewportStatus : std::uint32_t {
    kVpPerspective = 1u << 0,
    kVpFrontClip = 1u << 1,
    kVpBackClip = 1u << 2,
    kVpUcsFollow = 1u << 3,
    kVpFrontClipNotAtEye = 1u << 4,
    kVpUcsIconVisible = 1u << 5,
    kVpUcsIconAtOrigin = 1u << 6,
    kVpSnap = 1u << 8,
    kVpGrid = 1u << 9,
    kVpIsometricSnap = 1u << 10,
    kVpHiddenPlot = 1u << 11,
    kVpIsoPairShift = 12,
    kVpIsoPairMask = 3u << 12,
    kVpLocked = 1u << 14,
    kVpTransparent = 1u << 15,
    kVpNonRectClip = 1u << 16,
    kVpOff = 1u << 17,
    kVpGridNotBound = 1u << 18,
    kVpGridAdaptive = 1u << 19,
    kVpGridSubdivisionFree = 1u << 20,
    kVpGridFollow = 1u << 21,
    kVpFiledBits = (1u << 22) - 1,
    kVpRegenNeeded = 1u << 22,
    kVpViewChanged = 1u << 23,
    kVpAidsChanged = 1u << 24,
    kVpSheetChanged = 1u << 25,
    kVpOnLater = 1u << 26,
    kVpActive = 1u << 27,
    kVpFiling = 1u << 28,
    kVpPaperSpace = 1u << 29,
};

} // namespace kodb

/// The state of a KoDbViewport.
class KoDbImpViewport : public KoDbImpEntity
{
public:
    explicit KoDbImpViewport(KoDbViewport* owner);

    KoDbViewport* viewport() const { return static_cast<KoDbViewport*>(publicObject()); }
    std::int16_t tcode() const;

    bool hasStatus(std::uint32_t bits) const { return (status & bits) != 0; }
    void setStatus(std::uint32_t bits, bool on) { status = on ? (status | bits) : (status & ~bits); }

    /// The place of the viewport's record in the viewport-entity table; 0 without one.
    std::int32_t vxIndex() const;
    /// The record of the viewport-entity table; null without one.
    KoDbObjectId vxTableRecord() const { return vxRecord; }
    /// With the write check: stores the record and marks the viewport as the layout's own (status bit 29) when the
    /// record is the first after the table's placeholder.
    void setVXTableRecordId(KoDbObjectId id);
    bool isPaperSpaceViewport() const;
    /// The rectangle's corners at the centre's elevation, in the order of the grips: lower left, upper right,
    /// upper left, lower right.
    std::array<KoGePoint3d, 4> corners() const;
    /// After an exchange read of a file of version 25 or older: the round-trip sections that the file's
    /// extension records kept; those whose values the exchange record itself carries go unapplied.
    Tarn::ErrorStatus ztxInFromVersion(std::int32_t version, std::int32_t maintenance) override;

    // Run-time state that the readers and the host set, without the write check.
    void setWasOn(bool on) { setStatus(kodb::kVpOff, !on); }
    bool wasOn() const { return !hasStatus(kodb::kVpOff); }
    void setIsActive(bool on) { setStatus(kodb::kVpActive, on); }
    void setOnForLater(bool on) { setStatus(kodb::kVpOnLater, on); }
    void setFilingInProgress(bool on) { setStatus(kodb::kVpFiling, on); }
    /// With the write check.
    void setPaperSpace(bool on);
    void setUcsIconLockOn();
    bool isUcsIconLockOn() const { return !ucsIconUnlocked; }
    /// Turns clipping by the clip entity on or off without touching the entity.
    void directlySetNonRectClipping(bool on) { setStatus(kodb::kVpNonRectClip, on); }
    /// Stores the clip entity and the clipping switch and registers the entity, without reactors.
    void directlySetNonRectClipping(KoDbObjectId id, bool on);
    /// Registers the clip entity with the layout manager (a null one takes the registration away).
    void registerClip();
    /// Writes the annotation scale into the viewport's record of it, in its current form.
    Tarn::ErrorStatus writeAnnotationScaleRecord();
    /// On close: the window or the reactors hear of the scale that an undo brought back, and the reactors of the
    /// scale that was set.
    void announceAnnotationScale();
    /// On the close of a new viewport: the scale it was given outside a drawing goes into its record.
    void keepNewAnnotationScale();

    /// The frozen-layer set itself: eNullObjectId for null; eDuplicateKey or eKeyNotFound.
    Tarn::ErrorStatus addLayerToFreezeList(KoDbObjectId layerId);
    Tarn::ErrorStatus removeLayerFromFreezeList(KoDbObjectId layerId);
    Tarn::ErrorStatus removeAllLayersFromFreezeList();

    /// The group 68 value of a viewport not shown by the host: 0 when off or without a record, else its place
    /// in the stacking chain from the top viewport (1), or -1 when it is not on that chain.
    std::int16_t getVportGroup68Value() const;

    /// Takes the view block of releases 14 and older out of the "TARN" extended data into the fields.
    /// eRegappIdNotFound without such extended data; a malformed block is cut where it goes wrong.
    Tarn::ErrorStatus convertFromViewXData();

    /// A clone that kept the record of its source (the record does not name it) drops it, and turns itself on
    /// when that record is on, which gives it a record of its own. eOk.
    Tarn::ErrorStatus xlateReferences(const KoDbIdMapping& idMap) override;

    /// This viewport's layer overrides become a copy of those of the source viewport; eOutOfMemory when one of them
    /// finds no room.
    Tarn::ErrorStatus copyLayerOverrides(KoDbObjectId sourceViewport);

    // The live window

    /// The host's window that shows this viewport now; null when none does.
    KoViewport* getWindowData() const;
    /// What a change made while the viewport is shown keeps: the view before it and the view it made.
    struct PendingView
    {
        /// 1 after a change of the snap style, the snap angle or the isometric plane.
        std::int16_t changeKind = 0;
        std::int16_t gridOn = 0;
        KoViewport before;
        KoViewport after;
    };
    /// The pending record, made from the window when there is none.
    PendingView& pendingViewOf(const KoViewport& window);
    /// Writes a view member of the window through the host's view history, and into the pending record.
    template <typename T>
    void writeWindowView(KoViewport& window, T KoViewport::*member, const T& value)
    {
        PendingView& pending = pendingViewOf(window);
        KoViewport next = pending.after;
        next.*member = value;
        recordViewChange(window, next);
        window.*member = value;
        pending.after.*member = value;
    }
    /// Writes a drawing-aid member of the window, telling the host its old value first.
    template <typename T>
    void writeWindowAid(KoViewport& window, T KoViewport::*member, const T& value)
    {
        (void)pendingViewOf(window);
        recordWindowMember(window, &(window.*member), static_cast<std::int32_t>(sizeof(T)));
        window.*member = value;
    }
    void recordViewChange(KoViewport& window, const KoViewport& view) const;
    void recordWindowMember(KoViewport& window, const void* member, std::int32_t size) const;
    /// The stored view and drawing aids from a window, and back.
    void copyViewDataFromKoViewport(const KoViewport& window);
    void copyViewDataToKoViewport(KoViewport& window) const;
    /// A new viewport's view: that of the host's current window, with the layers frozen in new viewports.
    Tarn::ErrorStatus initVportViewData();
    /// Brings the host's window in step with the viewport: a viewport on the sheet that can be seen gets a window
    /// (or its window the new rectangle), one that cannot be seen loses it. eNotInDatabase, eNotCurrentDatabase,
    /// eNotInPaperspace with TILEMODE on, eMissingSymbolTableRec without a record; eOk without a host.
    Tarn::ErrorStatus updateActiveStatus();
    /// The host takes away the window that shows the viewport, after the viewport took its view.
    Tarn::ErrorStatus removeWindow();
    /// After an undo took the viewport away: the window that showed it becomes the document's current one and
    /// the viewport keeps the view the window shows; the host settles which window is active.
    void handOverWindow(std::int32_t number);
    /// Before filing: the host brings the stored fields up to date from a window that shows the viewport.
    void updateFromWindow() const;

    std::unique_ptr<PendingView> pendingView;

    /// The display work left pending by edits, carried out through the host's display functions; the pending
    /// record is let go at the end.
    void updateDisplay();
    void showPendingView(KoViewport& window, KoDbGlobals& globals, bool alreadyCurrent);

    /// Stores a render mode (0 to 6; eInvalidInput for others) and gives the viewport the visual style that the
    /// mode stands for in its drawing, when there is one.
    Tarn::ErrorStatus setRenderMode(std::int32_t mode);

    KoGePoint3d center;
    double width = 0.0;
    double height = 0.0;
    KoGePoint3d viewTarget;
    KoGeVector3d viewDirection{0.0, 0.0, 0.0};
    double twistAngle = 0.0;
    double viewHeight = -1.0;
    double lensLength = 0.0;
    double frontClip = 0.0;
    double backClip = 0.0;
    double snapAngle = 0.0;
    KoGePoint2d viewCenter;
    KoGePoint2d snapBase;
    KoGeVector2d snapIncrement{0.0, 0.0};
    KoGeVector2d gridIncrement{0.0, 0.0};
    std::uint16_t circleSides = 100;
    std::uint16_t gridMajor = 5;
    KoDbObjectId annotationScale;
    /// A scale was stored since the last close: the reactors hear of it then, as newly set unless it replaced the
    /// scale of an existing record.
    bool annotationScaleSet = false;
    bool annotationScaleChanged = false;
    std::set<KoDbObjectId, kodb::ByHandle> frozenLayers;
    std::uint32_t status = kodb::kVpTransparent;
    KoDbObjectId vxRecord;
    bool ucsIconUnlocked = true;
    bool ucsSavedWithViewport = true;
    KoDbUcsPlane ucs;
    KoDbObjectId clipEntity;
    std::optional<std::u16string> plotStyleSheet;
    std::optional<std::u16string> effectivePlotStyleSheet;
    std::int32_t renderMode = 0;
    std::int16_t shadePlot = 0;
    KoDbObjectId background;
    KoDbObjectId visualStyle;
    KoDbObjectId shadePlotId;
    bool defaultLightingOn = true;
    std::int32_t defaultLightingType = 1;
    double brightness = 0.0;
    double contrast = 0.0;
    KoCmColor ambientColor;
    KoDbObjectId sun;
    /// The backgrounds the viewport left, one of each kind, as its extension dictionary keeps them.
    kodb::PreviousBackgrounds previousBackgrounds;
    /// The thumbnail last read from the extension dictionary, which getThumbnail hands out.
    mutable std::vector<std::uint8_t> thumbnail;
};

namespace kodb {

/// The viewport heard that its label block or sheet view (an object of either class) was erased or unerased: the
/// association leaves the views record or comes back into it.
void followViewAssociationErased(KoDbViewport& viewport, const KoDbObject& object, bool erasing);
/// The viewport was erased: its sheet view, model view and label block leave it, and the sheet view itself goes
/// when no other viewport of the drawing shows it.
void dropViewAssociations(KoDbViewport& viewport);

/// A flag of createPSVport that forgets a record that waits for its viewport.
constexpr std::uint32_t kPsvResetPending = 1u << 30;
/// The flags of the last call of a read, which completes a waiting record and tests no bit.
constexpr std::uint32_t kPsvEndOfRead = 32;

/// Creates or completes the layout's own viewport of the database's current paper space, which shows the whole
/// sheet. With a viewport, that one gets a new record of the viewport-entity table (the table given, else the
/// database's); without one, a viewport is made and appended to the paper-space block, unless the flags say
/// that a drawing is being read (kVpFiling): then only a record is made, and it waits for the next call, which
/// may name no database, to make its viewport. A record that waits is completed before a new one is made.
/// kPsvResetPending forgets the waiting record. eOk without a database and with nothing waiting.
Tarn::ErrorStatus createPSVport(KoDbDatabase* database, KoDbViewport* viewport, KoDbVXTable* table,
                                std::uint32_t flags);

/// A new viewport of a layout's block: the layout's own paper-space viewport of the sheet (12 by 9 around
/// (6, 4.5)), recorded at place 1 of the database's viewport-entity table.
Tarn::ErrorStatus makePaperSpaceViewport(KoDbDatabase& database, KoDbObjectId block, KoDbObjectId vxRecord,
                                         KoDbObjectId& viewportId);

} // namespace kodb
