#pragma once

#include <kodb/attachments/ole/ole_frame.h>
#include <kodb/foundation/strings/ko_string.h>

#include "database/entities/entity_imp.h"

#include <memory>
#include <vector>

/// The state of an OLE frame of the first kind, and the part that the second kind shares.
class KoDbImpOleFrame : public KoDbImpEntity
{
public:
    KoDbImpOleFrame(KoDbOleFrame* frame, std::uint32_t version);
    ~KoDbImpOleFrame() override;

    static KoDbImpOleFrame* of(const KoDbOleFrame* frame) { return static_cast<KoDbImpOleFrame*>(frame->imp()); }

    /// Binds a record, taking a reference, and drops the reference to the one bound before, which stays listed.
    void bindRecord(CBlob* record);
    /// A new record of the bytes, listed with the document's globals and bound to the frame.
    void keepBytes(std::vector<std::uint8_t> bytes);
    /// Takes the record off the document's list and drops this frame's reference; it goes with its last one.
    void deleteRecord();

    CBlob* oleData = nullptr;
    std::uint32_t unavailable = 0;
    std::uint32_t version;
    std::uint8_t itemBound = 1;
    std::uint8_t readFromExchange = 0;
};

/// The state of an OLE frame of the second kind.
class KoDbImpOle2Frame : public KoDbImpOleFrame
{
public:
    explicit KoDbImpOle2Frame(KoDbOle2Frame* frame);
    ~KoDbImpOle2Frame() override;

    static KoDbImpOle2Frame* of(const KoDbOle2Frame* frame) { return static_cast<KoDbImpOle2Frame*>(frame->imp()); }

    /// Takes the item, which the frame then owns, and derives the directions from its rectangle.
    void bindItem(std::unique_ptr<KoDbOleClientItem> item);
    /// The directions, the location and the pixel-free edge vectors of the item's rectangle.
    void recomputeDirections();
    /// The rectangle the frame works with: the item's, or the kept copy when the frame has no item.
    CRectangle3d workingRectangle() const;
    /// The outline of grips, snaps, edges and the border: lower left, upper left, upper right, lower right; empty
    /// without an item.
    std::vector<KoGePoint3d> outline() const;
    /// Binds the item that the utility module keeps for the frame, when the frame has none and no host of ours
    /// makes items.
    void loadItemOnDemand();
    /// The bytes of the bound item: written by the utility module for an item it made, with the value given,
    /// else by the item itself.
    std::vector<std::uint8_t> itemBytes(std::uint64_t value) const;

    std::int32_t oleFlag = 0;
    std::unique_ptr<KoDbOleClientItem> clientItem;
    std::uint8_t outputQuality = 1;
    std::int32_t autoOutputQuality = 1;
    /// The rectangle as copies and undo records keep it.
    CRectangle3d storedPosition{};
    double rotation = 0.0;
    std::int32_t lockAspect = 1;
    double originalWidth = 0.0;
    double originalHeight = 0.0;
    KoGeVector3d ucsXDirection = KoGeVector3d::kXAxis;
    KoGeVector3d ucsYDirection = KoGeVector3d::kYAxis;
    KoGeVector3d ucsNormal = KoGeVector3d::kZAxis;
    KoGeVector3d widthDirection = KoGeVector3d::kXAxis;
    KoGeVector3d heightDirection = KoGeVector3d::kYAxis;
    KoGeVector3d scaledWidthDirection;
    KoGeVector3d scaledHeightDirection;
    KoGePoint3d location;
    std::uint8_t rotated = 0;
    /// What the last viewport draw showed: the border, and the item's content.
    std::uint8_t drawBorder = 0;
    std::uint8_t drawContent = 0;
    KoString selectedFontName;
    std::int32_t selectedFontPointSize = 0;
    double selectedTextSize = 0.0;
    KoString originalSelectedFontName;
    std::int32_t originalSelectedFontPointSize = 0;
    double originalSelectedTextSize = 0.0;
    /// 0 when the utility module made the item, 1 otherwise.
    std::uint8_t itemFromHost = 1;
};

namespace kodb {

/// Whether items are made by the utility module: no item host of ours is set and the host offers no internal
/// services.
bool itemsComeFromUtility();

/// Stores the frame's properties again as the extended-data block that older releases read.
void rewriteOlePropertyBlock(KoDbOle2Frame& frame);
/// Takes one property, by its key in that block, from the frame's extended data.
void refreshOleProperty(const KoDbOle2Frame& frame, std::int16_t key);

} // namespace kodb

namespace kodb {

/// Takes the output quality that releases before 2000 keep in the extended data, and removes it there.
bool takeOldOutputQuality(KoDbOle2Frame& frame, std::uint8_t& quality);
/// Adds that pair for a save to such a release.
void addOldOutputQuality(KoDbOle2Frame& frame, std::uint8_t quality);

} // namespace kodb
