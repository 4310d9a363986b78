#pragma once

#include <kodb/database/entities/entity_types.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/symbols/layers/layer_table.h>

#include "database/ids/handle_order.h"
#include "foundation/strings/ascii_case.h"
#include "symbols/tables/symbol_table_record_imp.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace kodb {

/// The statuses of the per-viewport override store; they stay within the layer code.
inline constexpr Tarn::ErrorStatus kNoOverride = static_cast<Tarn::ErrorStatus>(570);
inline constexpr Tarn::ErrorStatus kNoOverrideRecord = static_cast<Tarn::ErrorStatus>(571);
inline constexpr Tarn::ErrorStatus kOverrideWriteFailed = static_cast<Tarn::ErrorStatus>(573);
inline constexpr Tarn::ErrorStatus kOverrideRemoveFailed = static_cast<Tarn::ErrorStatus>(574);

/// The in-memory copy of a layer's per-viewport overrides: four maps by viewport, each read from its xrecord on
/// first use. Every change is written back at once.
struct LayerOverrideCache
{
    enum Kind : int { kColor = 0, kLineWeight = 1, kLinetype = 2, kPlotStyle = 3, kKindCount = 4 };

    std::map<KoDbObjectId, KoCmColor, ByHandle> colors;
    std::map<KoDbObjectId, KoDb::LineWeight, ByHandle> lineWeights;
    std::map<KoDbObjectId, KoDbObjectId, ByHandle> linetypes;
    std::map<KoDbObjectId, KoDbObjectId, ByHandle> plotStyles;
    bool loaded[kKindCount] = {false, false, false, false};

    bool holds(Kind kind, KoDbObjectId viewport) const;
    bool empty(Kind kind) const;
    void clear(Kind kind);
    void clearAll()
    {
        for (int kind = 0; kind < kKindCount; ++kind)
            clear(static_cast<Kind>(kind));
    }
};

/// The report bits of a loading pass that the check of stored overrides asks for.
enum LayerOverrideReport : std::uint32_t {
    kReportBadViewport = 1,
    kReportBadLinetype = 2,
    kReportBadPlotStyle = 4,
};

/// Marks the graphics of the drawing's live section as changed when it lies on the layer. Defined with the section
/// planes.
void redrawLiveSectionOnLayer(KoDbDatabase* database, const KoDbObjectId& layerId);
/// Raises the layer-change indicator of the host's per-document globals to `value` when the layer belongs to the
/// host's working drawing, so that the host knows to look at its layers again.
void noteLayerChange(const KoDbLayerTableRecord& layer, std::int32_t value = 1);

/// Whether a layer may take the linetype: eWrongDatabase for one of another database, eInvalidInput for the
/// database's "ByLayer" and "ByBlock", the status of opening it as a linetype otherwise.
Tarn::ErrorStatus checkLayerLinetype(const KoDbLayerTableRecord& layer, KoDbObjectId linetypeId);

} // namespace kodb

inline constexpr std::uint8_t kDefaultWeightIndex = 31;
inline constexpr std::uint8_t kNoWeightIndex = 255;

inline bool layerNameEquals(std::u16string_view left, std::u16string_view right)
{
    return kodb::equalsAsciiNoCase(left, right);
}

class KoDbImpLayerTableRecord : public KoDbImpSymbolTableRecord
{
public:
    explicit KoDbImpLayerTableRecord(KoDbLayerTableRecord* owner) : KoDbImpSymbolTableRecord(owner)
    {
        (void)color.setColorMethod(KoCmEntityColor::kByLayer);
        (void)color.setColorIndex(7);
    }

    bool frozen = false;
    bool off = false;
    bool frozenInNewViewports = false;
    bool locked = false;
    bool isDefpoints = false;
    bool isLayerZero = false;
    bool plottable = true;
    std::uint8_t weightFlags = kDefaultWeightIndex; // the index in the low five bits
    KoCmColor color;
    KoDbObjectId linetypeId;
    KoDbObjectId plotStyleNameId;
    KoDbObjectId materialId;
    std::u16string pendingLinetypeName;
    bool hasPendingLinetype = false;
    bool inUse = true;
    // The graphics system's node for this layer: set and read by it, never filed or owned.
    KoGsNode* graphicsNode = nullptr;

    std::uint8_t weightIndex() const { return weightFlags & 0x1F; }
    void setWeightIndex(std::uint8_t index)
    {
        weightFlags = static_cast<std::uint8_t>((weightFlags & ~0x1F) | (index & 0x1F));
    }

    // Both special names are recognised from the name as it stands now.
    void noteName()
    {
        const std::u16string_view current = name();
        isLayerZero = current == u"0";
        isDefpoints = !isLayerZero && layerNameEquals(current, u"Defpoints");
        if (isDefpoints)
            plottable = false;
    }

    Tarn::ErrorStatus setName(const char16_t* newName) override
    {
        // Layer "0" keeps its name.
        if (isLayerZero && (!newName || std::u16string_view(newName) != u"0"))
            return Tarn::eInvalidInput;
        const Tarn::ErrorStatus status = KoDbImpSymbolTableRecord::setName(newName);
        if (status == Tarn::eOk) {
            noteName();
            if (const auto* layer = static_cast<const KoDbLayerTableRecord*>(publicObject()))
                kodb::noteLayerChange(*layer);
        }
        return status;
    }

    /// The audit's look at the layer's name: besides the base's findings, a name that is no valid layer name
    /// (a hidden layer's '*' set aside) and a layer "0" that is not the first of its table.
    std::int32_t reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName,
                                  const char16_t* newName) const override;
    /// After an exchange file is read whole: the linetype that the layer named becomes its id. A name that the
    /// drawing lacks is told to the host and answers eInvalidLayer; the layer keeps the name.
    Tarn::ErrorStatus resolvePendingReferences() override;

    Tarn::ErrorStatus getLegacyRecord(s_hdr& record) const override;
    /// eInvalidIndex, the record unchanged, for a linetype index that names no linetype.
    Tarn::ErrorStatus setFromLegacyRecord(const s_hdr& record) override;

    /// Stores a plot style without looking at it; ePlotStyleInColorDependentMode while plot styles are named by
    /// colour.
    Tarn::ErrorStatus setPlotStyleIdWithoutVerification(KoDbObjectId id);

    // The per-viewport overrides (made on first use).
    kodb::LayerOverrideCache* overrides();
    /// Reads one kind from its xrecord unless it is loaded; `report` collects the report bits when given. 571
    /// when nothing is stored (the map is loaded and empty), another failure leaves it not loaded.
    Tarn::ErrorStatus loadOverrides(kodb::LayerOverrideCache::Kind kind, std::uint32_t* report = nullptr);
    /// Writes one kind back: an empty map removes its xrecord.
    Tarn::ErrorStatus writeOverrides(kodb::LayerOverrideCache::Kind kind);
    /// Re-reads the four kinds, dropping entries of viewports, linetypes and plot styles that are gone, and writes
    /// back what changed.
    Tarn::ErrorStatus validateStoredOverrides();
    /// Takes back what a save to an older version parked in the round-trip data, after a read of such a file:
    /// everything after a binary read; after an exchange read, whose file held no such data, the material, and for
    /// the oldest versions plotting and line weight as such a file means them.
    void readBackRoundTrip(KoDb::KoDbZsfVersion version, bool afterBinaryRead = true);
    Tarn::ErrorStatus ztxInFromVersion(std::int32_t version, std::int32_t maintenance) override;
    /// The defaults that a layer takes when it is closed after a write opening: the linetype, the plot style.
    void fillDefaultsOnClose();

    /// Forgets the in-memory copy, so that the next use reads the xrecords again.
    void dropOverrideCache() { mOverrides.reset(); }

private:
    std::unique_ptr<kodb::LayerOverrideCache> mOverrides;
};

inline KoDbImpLayerTableRecord& layerState(const KoDbLayerTableRecord& record)
{
    return *static_cast<KoDbImpLayerTableRecord*>(record.recordImp());
}
