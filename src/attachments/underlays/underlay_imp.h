#pragma once

#include <kodb/attachments/underlays/underlay_definition.h>
#include <kodb/attachments/underlays/underlay_reference.h>
#include <kodb/foundation/strings/ko_string.h>

#include "database/entities/entity_imp.h"
#include "database/objects/object_imp.h"

#include <cstdint>
#include <memory>
#include <vector>

/// The state of an underlay definition.
class KoDbImpUnderlayDefinition : public KoDbImpObject
{
public:
    /// The load status of a definition kept unloaded on request.
    static constexpr std::int32_t kHeldBack = Tarn::eUnloadedOnRequest;
    /// The load status while a lazy load runs.
    static constexpr std::int32_t kLoading = 3;

    explicit KoDbImpUnderlayDefinition(KoDbUnderlayDefinition* owner) : KoDbImpObject(owner) {}
    ~KoDbImpUnderlayDefinition() override;

    static KoDbImpUnderlayDefinition* of(const KoDbUnderlayDefinition* definition)
    {
        return static_cast<KoDbImpUnderlayDefinition*>(definition->imp());
    }
    KoDbUnderlayDefinition* definition() const;

    /// The load: with write access an explicit one, which removes the unload's mark first.
    Tarn::ErrorStatus loadItem(bool writeAccess, const char16_t* password);
    /// Drops the item; without keep the definition stays unloaded (status 181, "NOLOAD" in a database).
    void unloadItem(bool keep);
    Tarn::ErrorStatus resolveActiveFileName();
    bool hasNoLoadMark() const;
    void addNoLoadMark();
    void removeNoLoadMark();
    KoDbUnderlayHost* hostOf() const;
    virtual void sourceFileNameChanged() {}

    std::unique_ptr<KoDbUnderlayItem> item;
    KoString sourceFileName;
    KoString activeFileName;
    std::int32_t loadStatus = 0;
    KoString itemName;
};

class KoDbImpDgnDefinition : public KoDbImpUnderlayDefinition
{
public:
    using KoDbImpUnderlayDefinition::KoDbImpUnderlayDefinition;
    /// Has every design-file reference of the definition redrawn, the definition reading as unloaded meanwhile.
    void markReferencesGraphicsModified();
    /// Collects the names of the layers of the converted item once: nothing while none is loaded.
    void collectLayerNames();

    /// The names of the layers of the converted item; a count of 0 means not collected yet.
    std::vector<KoString> layerNames;
    std::int32_t layerCount = 0;
};

class KoDbImpZpfDefinition : public KoDbImpUnderlayDefinition
{
public:
    using KoDbImpUnderlayDefinition::KoDbImpUnderlayDefinition;
    void sourceFileNameChanged() override;
    std::int32_t isZPFx = 0;
};

class KoDbImpPdfDefinition : public KoDbImpUnderlayDefinition
{
public:
    using KoDbImpUnderlayDefinition::KoDbImpUnderlayDefinition;
};

/// The state of an underlay reference.
class KoDbImpUnderlayReference : public KoDbImpEntity
{
public:
    enum Flag : std::uint8_t {
        kClipped = 1,
        kOn = 2,
        kMonochrome = 4,
        kAdjustedForBackground = 8,
    };
    /// The selection marker of the frame's edges, and the index of the frame as a sub-entity.
    static constexpr std::int64_t kFrameMarker = 32767;

    KoDbImpUnderlayReference(KoDbUnderlayReference* owner, std::uint8_t contrast, std::uint8_t fade)
        : KoDbImpEntity(owner), contrast(contrast), fade(fade), defaultContrast(contrast), defaultFade(fade)
    {}

    static KoDbImpUnderlayReference* of(const KoDbUnderlayReference* reference)
    {
        return static_cast<KoDbImpUnderlayReference*>(reference->imp());
    }
    KoDbUnderlayReference* reference() const { return static_cast<KoDbUnderlayReference*>(publicObject()); }

    /// The clip boundary as a polygon: two points give the four corners of their rectangle.
    std::vector<KoGePoint3d> clipPolygon() const;
    /// The content's extents, clipped to the clip polygon's box when clipped: eOk, or the definition's load
    /// status; without an item the minimum is (-1, -1).
    Tarn::ErrorStatus frameExtents(KoGePoint2d& min, KoGePoint2d& max) const;
    /// The clip polygon when clipped, else the frame rectangle, in the content's coordinates.
    Tarn::ErrorStatus outline(std::vector<KoGePoint3d>& points) const;
    /// Takes the clip outline that a reader brought. One that the setter would refuse (a corner touching another
    /// edge, as other writers allow) is kept as read but switched off in the read flags, so that the reference
    /// stays readable and draws unclipped until an audit removes the outline.
    void takeReadClip(const KoArray<KoGePoint2d>& clip, std::uint8_t& readFlags);

    KoGeVector3d normal = KoGeVector3d::kZAxis;
    /// In the reference's own coordinate system, the extrusion system of the normal.
    KoGePoint3d position;
    KoGeScale3d scale;
    double rotation = 0.0;
    KoDbObjectId definitionId;
    KoArray<KoGePoint2d> clipBoundary;
    std::uint8_t flags = kClipped | kOn | kAdjustedForBackground;
    std::uint8_t contrast;
    std::uint8_t fade;
    std::uint8_t defaultContrast;
    std::uint8_t defaultFade;
    bool reactorPending = false;
    /// The text style of the lines that name missing content: the first of the drawing's text styles, taken at the
    /// first draw that needs it.
    mutable KoDbObjectId missingTextStyleId;
    /// A PDF reference has taken the page's own layer states as its overrides, or came with its overrides.
    bool overridesSetUp = false;
    /// A design-file reference was read from an exchange file: its placeholder layers come without telling the host.
    bool readFromExchange = false;
};

namespace kodb {

/// Whether points make a clip boundary: none, two corners of a rectangle with a width and a height, or a polygon
/// of three or more that is neither flat on one line nor crossing itself.
bool isValidClipBoundary(const KoArray<KoGePoint2d>& points);

} // namespace kodb
