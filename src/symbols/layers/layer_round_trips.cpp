// What the older drawing formats cannot hold of a layer, parked in its round-trip data before such a save and
// taken back when such a file is read; and the defaults a layer takes when it is closed.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/objects/materials/material.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_table.h>

#include "database/filers/round_trip.h"
#include "database/header/unit_tables.h"
#include "foundation/strings/ascii_case.h"
#include "symbols/dim_styles/chain_builder.h"
#include "symbols/layers/layer_record_imp.h"
#include "symbols/views/side_records.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The longest colour key that is parked; zsfOutRoundTrip makes its buffer one place larger for the
// closing null.
constexpr std::size_t kColorNameLimit = 200;

// Section names of the round-trip data.
constexpr const char16_t* kPlotBit = u"PLOTBIT";
constexpr const char16_t* kLineWeight = u"LINEWEIGHT";
constexpr const char16_t* kPlotStyleName = u"PLOTSTYLENAME";
// zsfOutRoundTrip parks the plot style as text under this name. On reading, an id under
// PLOTSTYLENAME is looked at first, and the text counts only when that id opens no placeholder.
constexpr const char16_t* kPlotStyleNameText = u"PLOTSTYLENAMESTR";
constexpr const char16_t* kColorIndex = u"COLORTCI";
constexpr const char16_t* kTrueColor = u"COLORTRUE";
constexpr const char16_t* kColorName = u"COLORNAME";
constexpr const char16_t* kMaterial = u"MATERIAL";

// Without a database the answer is false, so a layer outside a drawing is handled as one with
// named plot styles.
bool namedByColor(const KoDbDatabase* database)
{
    return database && database->plotStyleMode();
}

KoDbObjectId plotStyleDictionaryOf(const KoDbDatabase* database)
{
    return kodb::headerOf(database).filedObject(KoDbHeader::FiledObject::kPlotStyleNameDictionary);
}

// The plot style of that name in the drawing's plot-style name dictionary; null when there is none.
KoDbObjectId plotStyleNamed(const KoDbDatabase* database, const char16_t* name)
{
    KoDbObjectPointer<KoDbDictionary> dictionary(plotStyleDictionaryOf(database), KoDb::kForRead);
    KoDbObjectId id;
    if (dictionary.status() != Tarn::eOk || dictionary->getAt(name, id) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

// Null when the drawing's plot-style dictionary does not open as a dictionary with a default;
// readBackRoundTrip then leaves the layer without a style.
KoDbObjectId defaultPlotStyle(const KoDbDatabase* database)
{
    KoDbObjectPointer<KoDbDictionaryWithDefault> dictionary(plotStyleDictionaryOf(database), KoDb::kForRead);
    return dictionary.status() == Tarn::eOk ? dictionary->defaultId() : KoDbObjectId::kNull;
}

// Opening is the test, because an id that is not null can still belong to an object that is erased
// or of another class.
bool opensAsPlaceHolder(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbPlaceHolder> entry(id, KoDb::kForRead);
    return entry.status() == Tarn::eOk;
}

bool opensAsMaterial(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbMaterial> material(id, KoDb::kForRead);
    return material.status() == Tarn::eOk;
}

// The first group of a section when it has the code; the section is taken out in any case.
bool takeGroup(KoDbObject& object, const char16_t* name, short code, resbuf& group)
{
    resbuf* chain = nullptr;
    if (KoXrecRoundTrip::yankSection(chain, &object, name) != KoXrecRoundTrip::eOk)
        return false;
    // The guard owns the yanked chain from here on, so the early return below releases it too.
    kodb::ChainGuard owned{chain};
    if (!chain || chain->restype != code)
        return false;
    // A shallow copy: it outlives the chain only because the codes asked for here (70, 90, 280,
    // 340) keep their value inside the group. A text group would be left pointing at released
    // memory, which is why texts go through takeText.
    group = *chain;
    group.rbnext = nullptr;
    return true;
}

bool takeId(KoDbObject& object, const char16_t* name, short code, KoDbObjectId& id)
{
    resbuf group{};
    if (!takeGroup(object, name, code, group))
        return false;
    return kodbGetObjectId(id, group.resval.rlname) == Tarn::eOk;
}

bool takeText(KoDbObject& object, const char16_t* name, std::u16string& text)
{
    char16_t* value = nullptr;
    if (KoXrecRoundTrip::yankSectionString(&object, name, value) != KoXrecRoundTrip::eOk)
        return false;
    // The text is copied before its buffer is freed. A section without a text still answers true,
    // with an empty string.
    text = value ? value : u"";
    std::free(value);
    return true;
}

// The first group of `code` in the extended data of one application.
bool firstXDataText(const KoDbObject& object, const char16_t* app, short code, std::u16string& text)
{
    kodb::ChainGuard data{object.xData(app)};
    for (const resbuf* item = data.chain; item; item = item->rbnext)
        if (item->restype == code && item->resval.rstring) {
            // Copied while the guard still holds the extended data; the pointer in the group ends
            // with this function.
            text = item->resval.rstring;
            return true;
        }
    return false;
}

// Drawings of the older render tools name a layer's material in two steps: the layer's finish names an object,
// whose extended data names the material.
KoDbObjectId legacyRenderMaterial(const KoDbLayerTableRecord& layer)
{
    KoDbDatabase* database = layer.database();
    std::u16string handle;
    // This miss and each one below answers null, and readBackRoundTrip then leaves the layer's
    // material as it is.
    if (!database || !firstXDataText(layer, u"QVE_FINISH", 1005, handle))
        return KoDbObjectId::kNull;
    KoDbObjectId finishId;
    if (kodb::idOfHandleText(handle.c_str(), database, finishId) != Tarn::eOk || finishId.isNull())
        return KoDbObjectId::kNull;
    KoDbObjectPointer<KoDbObject> finish(finishId, KoDb::kForRead);
    std::u16string name;
    if (finish.status() != Tarn::eOk || !firstXDataText(*finish.object(), u"QVE_MATERIAL", 1000, name))
        return KoDbObjectId::kNull;
    KoDbObjectPointer<KoDbDictionary> materials(database->materialDictionaryId(), KoDb::kForRead);
    KoDbObjectId id;
    if (materials.status() != Tarn::eOk || materials->getAt(name.c_str(), id) != Tarn::eOk)
        return KoDbObjectId::kNull;
    return id;
}

} // namespace

// The three version tests add up: a save to R14 or older can park plotting, line weight, plot
// style, colour and material, one to 2004 colour and material, one to 2007 the material alone.
// Values at their default are not parked, and readBackRoundTrip takes a missing section as that
// default.
Tarn::ErrorStatus KoDbLayerTableRecord::zsfOutRoundTrip(KoDb::KoDbZsfVersion version)
{
    KoDbImpLayerTableRecord& state = layerState(*this);
    const KoDbDatabase* db = database();
    const auto putInteger = [this](const char16_t* name, std::int16_t code, std::int32_t value) {
        kodb::ChainBuilder chain;
        // Group 90 holds 32 bits and the groups 70 and 280 hold 16, so the packed colour must go
        // the long way or lose its upper half.
        if (code == 90)
            chain.longInteger(code, value);
        else
            chain.integer(code, static_cast<std::int16_t>(value));
        kodb::putRoundTripSection(*this, name, chain);
    };
    const auto putText = [this](const char16_t* name, const char16_t* text) {
        kodb::ChainBuilder chain;
        chain.text(1, text);
        kodb::putRoundTripSection(*this, name, chain);
    };
    if (version <= KoDb::kZsfR14) {
        if (!state.plottable)
            putInteger(kPlotBit, 280, 0);
        // The index has five bits, so 31, the default, is also its largest value and the test
        // means "not the default". Index 5 is parked as 5 and comes back as 5; a missing section
        // comes back as 31.
        if (state.weightIndex() < kDefaultWeightIndex)
            putInteger(kLineWeight, 280, state.weightIndex());
        if (!state.plotStyleNameId.isNull() && !namedByColor(db)) {
            // plotStyleName hands over an array that the caller must free.
            std::unique_ptr<char16_t[]> name(plotStyleName());
            if (name && !kodb::equalsAsciiNoCase(name.get(), u"Normal"))
                putText(kPlotStyleNameText, name.get());
        }
    }
    if (version <= KoDb::kZsf2004 && state.color.isByColor()) {
        // The index is parked beside the packed colour as a check: on reading, the packed colour
        // counts only while the layer still has this index.
        putInteger(kColorIndex, 70, state.color.colorIndex());
        putInteger(kTrueColor, 90, static_cast<std::int32_t>(state.color.color()));
        if (state.color.hasColorName()) {
            std::vector<char16_t> key(kColorNameLimit + 1);
            state.color.getDictionaryKey(key.data(), key.size());
            putText(kColorName, key.data());
        }
    }
    if (version <= KoDb::kZsf2007 && !state.materialId.isNull() && db && state.materialId != db->globalMaterial()) {
        kodb::ChainBuilder chain;
        chain.entityName(340, state.materialId);
        kodb::putRoundTripSection(*this, kMaterial, chain);
    }
    return Tarn::eOk;
}

KoDbObject* KoDbLayerTableRecord::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                                   bool& exchangeXData)
{
    KoDbObject* standIn = KoDbSymbolTableRecord::decomposeForSave(version, replaceId, exchangeXData);
    // A name that another layer holds already keeps the layer hidden.
    if (version <= KoDb::kZsf2007 && isHidden())
        (void)setIsHidden(false);
    return standIn;
}

Tarn::ErrorStatus KoDbImpLayerTableRecord::ztxInFromVersion(std::int32_t version, std::int32_t maintenance)
{
    if (version <= KoDb::kZsf2007)
        readBackRoundTrip(static_cast<KoDb::KoDbZsfVersion>(version), false);
    return KoDbImpSymbolTableRecord::ztxInFromVersion(version, maintenance);
}

// Each section looked for is taken out of the layer even when its value is then not used, so that
// no stale copy stays behind for a later save or read.
void KoDbImpLayerTableRecord::readBackRoundTrip(KoDb::KoDbZsfVersion version, bool afterBinaryRead)
{
    auto& layer = *static_cast<KoDbLayerTableRecord*>(record());
    KoDbDatabase* db = layer.database();
    if (version > KoDb::kZsf2007)
        return;
    KoDbObjectId material;
    if (!takeId(layer, kMaterial, 340, material))
        material = legacyRenderMaterial(layer);
    if (!material.isNull())
        (void)layer.setMaterialId(material);

    resbuf index{};
    resbuf packed{};
    // All three colour sections are taken before the test below. Inside its chain of conditions, a
    // missing first section would leave the others on the layer.
    const bool hasIndex = takeGroup(layer, kColorIndex, 70, index);
    const bool hasPacked = takeGroup(layer, kTrueColor, 90, packed);
    std::u16string colorName;
    const bool hasName = takeText(layer, kColorName, colorName);
    // The packed colour returns only if the layer's index is still the parked one. Parked with
    // index 1 and read with index 1, the layer gets its true colour back; recoloured to 3 by an
    // older program, it keeps 3. The name follows only once the colour is set.
    if (afterBinaryRead && hasIndex && hasPacked && index.resval.rint == color.colorIndex() &&
        color.setColor(static_cast<std::uint32_t>(packed.resval.rlong)) == Tarn::eOk && hasName && !colorName.empty())
        (void)color.setNamesFromDictionaryKey(colorName.c_str());

    if (version > KoDb::kZsfR14)
        return;
    resbuf group{};
    const bool plotBit = takeGroup(layer, kPlotBit, 280, group);
    // The condition is both flags together: a parked 0 after a binary read turns plotting off. In
    // the other cases the layer plots unless it is Defpoints.
    plottable = afterBinaryRead && plotBit ? group.resval.rint != 0 : !isDefpoints;
    const bool weight = takeGroup(layer, kLineWeight, 280, group);
    setWeightIndex(afterBinaryRead && weight ? static_cast<std::uint8_t>(group.resval.rint) : kDefaultWeightIndex);
    KoDbObjectId style;
    // The style is sought in three steps: the parked id, then the parked name, then the default of
    // the drawing's dictionary.
    if (!takeId(layer, kPlotStyleName, 340, style) || !opensAsPlaceHolder(style))
        style = KoDbObjectId::kNull;
    std::u16string styleName;
    // takeText stands first so that the text section leaves the layer even when the id has already
    // given a style.
    if (takeText(layer, kPlotStyleNameText, styleName) && style.isNull() && db)
        style = plotStyleNamed(db, styleName.c_str());
    if (style.isNull() && db)
        style = defaultPlotStyle(db);
    // After an exchange read the sections are gone but the layer's own plot style stays.
    if (afterBinaryRead && !namedByColor(db))
        plotStyleNameId = style;
}

void KoDbImpLayerTableRecord::fillDefaultsOnClose()
{
    const KoDbDatabase* db = database();
    if (!db)
        return;
    // A linetype name still waiting for resolvePendingReferences holds the default back; otherwise
    // Continuous would take the place of the linetype that the file named.
    if (linetypeId.isNull() && !hasPendingLinetype) {
        KoDbObjectPointer<KoDbLinetypeTable> table(kodb::linetypeTableId(db), KoDb::kForRead);
        KoDbObjectId continuous;
        if (table.status() != Tarn::eOk || table->getAt(u"Continuous", continuous) != Tarn::eOk)
            continuous = db->continuousLinetype();
        linetypeId = continuous;
    }
    // A material of its own that is gone gives way to the global material.
    const KoDbObjectId global = db->globalMaterial();
    // A null material stays null, and a lost one stays as it is while the drawing has no global
    // material or no material dictionary. If the global material does not open either, the layer
    // ends with none.
    if (!materialId.isNull() && !opensAsMaterial(materialId) && !global.isNull() &&
        !db->materialDictionaryId().isNull())
        materialId = opensAsMaterial(global) ? global : KoDbObjectId::kNull;
    if (plotStyleNameId.isNull() && !namedByColor(db))
        plotStyleNameId = plotStyleNamed(db, u"Normal");
}
