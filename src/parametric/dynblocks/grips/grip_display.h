#pragma once

// What the grips of a dynamic block reference hand to the host: the glyph drawing, the hot-grip answers and the
// dynamic dimensions.

#include <kodb/database/entities/grip_data.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>

#include <kodb/geometry/linear/vector3d.h>

#include <cstdint>
#include <vector>

class KoDbBlockGrip;
class KoDbBlockReference;
class KoDbSBAppData;
class KoGiViewportDraw;

/// The select-grip protocol of entities: a grip of an annotative entity, in a layout viewport, may be chosen only
/// where the representation it belongs to is the viewport's.
class KoDbEntSelectGrip : public KoDbSelectGrip
{
public:
    /// The application data of an annotative entity's grips are its annotation-scale records.
    bool SelectGrip(KoDbEntity* entity, KoGiViewportDraw* draw, void* appData) const override;
};

/// The select-grip protocol of block references: a grip of an annotative reference may be chosen where the
/// representation it stands for is the one shown, at the current annotation scale in model space and at the
/// viewport's in a layout; a reference that is not annotative leaves every grip free.
class KoDbBlockRefSelectGrip : public KoDbSelectGrip
{
public:
    /// The application data are the reference's own grip records or the records of its dynamic-block grips.
    bool SelectGrip(KoDbEntity* entity, KoGiViewportDraw* draw, void* appData) const override;
};

namespace kodb::dynblocks {

/// The glyphs of a reference's grips: a square for XY and polar grips, a dot for rotation grips, an arrow for linear
/// grips, a block arrow for flip grips, a pointed tab for alignment grips and a list marker for visibility and
/// lookup grips.
enum class ReferenceGlyph { kSquare, kDot, kArrow, kFlip, kAlignment, kList };

/// Draws a grip's glyph in a viewport: drawType 0 warm, 1 hover, 2 hot; gripSize in pixels. Nothing for a grip of
/// another annotation scale, or when the glyph needs its reference and it cannot be opened.
void drawReferenceGrip(ReferenceGlyph glyph, KoDbGripData* grip, KoGiViewportDraw* draw, const KoDbObjectId& entityId,
                       std::int32_t drawType, std::int32_t gripSize);
/// The answer of a hot grip that the host drags: eInvalidInput when the host's first or second context flag is set.
Tarn::ErrorStatus plainHotGrip(KoDbGripData* grip, const KoDbObjectId& entityId, std::int32_t contextFlags);
/// A click on a flip grip flips the reference at once and answers eAmbiguousInput, so that no drag follows.
Tarn::ErrorStatus flipHotGrip(KoDbGripData* grip, const KoDbObjectId& entityId, std::int32_t contextFlags);
/// The input point of an alignment grip: with a point, the alignment found under the cursor is kept on the grip's
/// record (offset from the grip point and direction) and the answer is 0; when none is found the record is marked
/// unaligned and the answer is 1. Without a point, or without a record, 0.
std::int32_t alignmentGripInputPoint(KoDbGripData* grip, bool& toolTipChanged, bool pointComputed,
                                     const KoDbGripInputPoint& input);

/// The dynamic dimensions of a grip while it is hovered and while it is dragged.
void hoverGripDimensions(KoDbGripData* grip, const KoDbObjectId& entityId, double gripSize,
                         KoArray<void*>& dimensionData);
void hotGripDimensions(KoDbGripData* grip, const KoDbObjectId& entityId, double gripSize,
                       KoArray<void*>& dimensionData);
/// The menus of a visibility grip (its parameter's states) and of a lookup grip (its lookup values), the current one
/// checked; a pick goes to the parameter as its property would be set. eOk when the menu was filled, or left empty
/// for a grip of another kind; eNotApplicable when the grip, its reference or its parameter cannot be reached.
Tarn::ErrorStatus buildVisibilityMenu(KoDbGripData* grip, const KoDbObjectId& entityId,
                                      std::vector<KoDbGripMenuItem>& menu, KoDbGripMenuCommandFunc& command);
Tarn::ErrorStatus buildLookupMenu(KoDbGripData* grip, const KoDbObjectId& entityId, std::vector<KoDbGripMenuItem>& menu,
                                  KoDbGripMenuCommandFunc& command);
/// Puts the dynamic dimensions of a grip along its parameter as it now lies, after a move. False when the grip has
/// none, or its parameter cannot be opened or is not a two-point parameter.
bool updateGripDimensions(const KoDbSBAppData* record, KoDbBlockGrip* grip, KoDbBlockReference* reference);

} // namespace kodb::dynblocks
