/*
 * Keeps how a section is generated and drawn: sources and destination for each section type, and
 * colour, layer, linetype, hatch and flags for each pair of type and geometry. Public methods go
 * through impOf to a map of type records, each of which owns a map of geometry records. Records
 * are made when something is written; getters create nothing and fall back to the defaults table
 * through valuesOf. Geometry setters pass through recordFor, which asserts write access, tests the
 * support mask and fetches the record, in that order. Text getters hand out pointers into a record
 * or into one shared scratch record, so a caller must copy the text before asking again or
 * changing the settings.
 */
#include <kodb/attachments/sections/section_settings.h>

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/name_collation.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/solids/entities/body.h>
#include <kodb/solids/entities/region.h>
#include <kodb/solids/entities/solid3d.h>
#include <kodb/solids/entities/surface.h>
#include <kodb/symbols/tables/reserved_names.h>
#include <kodb/symbols/tables/symbol_utilities.h>

#include "attachments/sections/section_imp.h"

KORX_CONS_DEFINE_MEMBERS(KoDbSectionSettings, KoDbObject, .drawingVersion = KoDb::kZsf2010Beta, .maintenanceVersion = 0,
                         .proxyFlags = 1024, .ztxName = u"SECTION_SETTINGS", .appName = u"Plexibase Classes")

KODB_API const char16_t* kodbGetReservedString(std::int32_t index, bool localised);

namespace {

using Settings = KoDbSectionSettings;
using Flag = SectionGeometrySettings::Flag;

// Takes a const object but gives back a mutable implementation, so getters and setters can share
// it. Nothing here checks write access; each path that changes data has to call assertWriteEnabled
// itself.
KoDbImpSectionSettings* impOf(const KoDbSectionSettings* settings)
{
    return KoDbImpSectionSettings::of(settings);
}

// The gate for creating type records: fetchOrCreateType refuses whatever fails here, so the map
// gains no entries under other numbers through it.
bool isSectionType(std::int32_t type)
{
    return type == Settings::kTypeLive || type == Settings::kType2d || type == Settings::kType3d;
}

// Narrower than isSectionType: the live type has no generation options, source list or
// destination, so those setters refuse it and those getters answer with a default or an error.
bool isGenerationType(std::int32_t type)
{
    return type == Settings::kType2d || type == Settings::kType3d;
}

KoCmColor colorOfIndex(std::uint16_t index)
{
    KoCmColor color;
    (void)color.setColorIndex(index);
    return color;
}

/// The blank values of a record without defaults; the pair is set by the caller.
void fillBlank(SectionGeometrySettings& record)
{
    // Each field except sectionType and geometry is written. SectionGeometrySettings::reset
    // depends on that gap, because it reads the pair back after this call to look up its defaults.
    record.flags = 0;
    record.color = colorOfIndex(256);
    record.layer = KoString();
    record.linetype = KoString();
    record.linetypeScale = 1.0;
    record.plotStyleName = KoString();
    record.lineWeight = -1;
    record.faceTransparency = 0;
    record.edgeTransparency = 0;
    record.hatchPatternType = 0;
    record.hatchPatternName = KoString();
    record.hatchAngle = 0.0;
    record.hatchScale = 1.0;
    record.hatchSpacing = 1.0;
}

// One row of defaults, found by equality of type and kind. Colour is an index, and one
// transparency value serves both faces and edges.
struct DefaultRow
{
    std::int32_t type;
    std::int32_t kind;
    std::uint32_t flags;
    std::uint16_t color; // 256 by layer
    // True puts the name of layer zero in the record; false leaves the layer name empty.
    bool layerZero;
    const char16_t* linetype; // null: the continuous linetype
    std::int32_t lineWeight;
    std::int32_t transparency;
    std::int32_t patternType;
    const char16_t* pattern;
};

// Traced example: type 2 with kind 8 gives flags 2, colour index 1, the layer zero name, linetype
// DASHED, line weight -1 and both transparencies 0. A pair with no row, such as type 1 with kind
// 4, gets the blank values instead. Keep each pair unique, since the lookup does not stop at the
// first match and a later duplicate would win.
constexpr DefaultRow kDefaults[] = {
    {1, 1, 0, 8, false, nullptr, -3, 0, 0, u""},     {1, 2, 5, 8, false, nullptr, -3, 0, 1, u"SOLID"},
    {1, 8, 0, 1, false, u"DASHED", -3, 50, 0, u""},  {2, 1, 8, 256, true, nullptr, -1, 0, 0, u""},
    {2, 2, 5, 8, true, nullptr, -1, 0, 1, u"SOLID"}, {2, 4, 3, 256, true, nullptr, -1, 0, 0, u""},
    {2, 8, 2, 1, true, u"DASHED", -1, 0, 0, u""},    {2, 16, 1, 1, true, u"DASHED", -1, 0, 0, u""},
    {4, 1, 1, 256, true, nullptr, -1, 0, 0, u""},    {4, 2, 5, 8, true, nullptr, -1, 0, 1, u"SOLID"},
    {4, 4, 0, 256, true, nullptr, -1, 0, 0, u""},    {4, 8, 0, 1, true, u"DASHED", -1, 0, 0, u""},
};

/// The default plot style of the host's working drawing: by colour with colour-dependent plot styles.
const char16_t* defaultPlotStyle()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    // With no host or no working drawing this is false, so the by-layer name is the fallback. The
    // mode comes from the working drawing, not from the database that holds the settings object.
    const bool byColor = working && working->plotStyleMode();
    return kodbGetReservedString(byColor ? KoDb::kByColor : KoDb::kByLayer, false);
}

/// The pair's record, or the pair's defaults in a scratch record when it has none.
const SectionGeometrySettings& valuesOf(const KoDbSectionSettings* settings, std::int32_t type, std::int32_t geometry)
{
    // A stored record wins whole; values are not merged field by field with the defaults. No
    // support test is made here, so value getters answer even for a pair whose setters would
    // refuse.
    if (const SectionGeometrySettings* record = impOf(settings)->geometryRecord(type, geometry))
        return *record;
    // Thread rule: the host's thread only, as every object; filled again for each question.
    static SectionGeometrySettings scratch;
    // The scratch record is shared by all pairs and all objects. The next question about a pair
    // without a record overwrites it, so neither the reference nor text taken from it may be kept.
    fillBlank(scratch);
    (void)fillSectionGeometryDefaults(scratch, type, geometry);
    return scratch;
}

// An unknown type or geometry has mask 0, so this is false for it whatever the property.
bool supports(std::int32_t type, std::int32_t geometry, std::uint32_t property)
{
    return (kodbGetSupportedProperties(static_cast<Settings::SectionType>(type),
                                       static_cast<Settings::Geometry>(geometry)) &
            property) != 0;
}

/// The common order of the setters: write access, the property's support, the record.
Tarn::ErrorStatus recordFor(KoDbSectionSettings* settings, std::int32_t type, std::int32_t geometry,
                            std::uint32_t property, SectionGeometrySettings*& record)
{
    // Write access is asserted before the arguments are judged, so even a call that ends in
    // eInvalidInput needs the object open for write.
    settings->assertWriteEnabled();
    // Property 0 skips the support test; setHatchPattern uses it. For other properties a refusal
    // comes before the fetch, so a rejected call leaves no new record behind.
    if (property != 0 && !supports(type, geometry, property))
        return Tarn::eInvalidInput;
    record = impOf(settings)->fetchOrCreateGeometry(type, geometry);
    // Null means the section type was unknown. With a property to test, such a type has already
    // failed above, so eNullObjectPointer can only come out of a call with property 0.
    return record ? Tarn::eOk : Tarn::eNullObjectPointer;
}

// Changes one bit and leaves the pair's other flags alone. On a pair without a record the bit is
// applied on top of the default flags, because the fetch fills a new record with them.
Tarn::ErrorStatus setFlag(KoDbSectionSettings* settings, std::int32_t type, std::int32_t geometry,
                          std::uint32_t property, std::uint32_t flag, bool on)
{
    SectionGeometrySettings* record = nullptr;
    if (const Tarn::ErrorStatus status = recordFor(settings, type, geometry, property, record); status != Tarn::eOk)
        return status;
    // With flags 5 and flag 4, switching off gives 5 & ~4 = 1, and switching on again gives 1 | 4
    // = 5.
    record->flags = on ? (record->flags | flag) : (record->flags & ~flag);
    return Tarn::eOk;
}

// Support is tested first, so an unsupported pair reads as false even if its record or default row
// has the bit set. This differs from the value getters, which skip that test.
bool flagOf(const KoDbSectionSettings* settings, std::int32_t type, std::int32_t geometry, std::uint32_t property,
            std::uint32_t flag)
{
    return supports(type, geometry, property) && (valuesOf(settings, type, geometry).flags & flag) != 0;
}

// Value is deduced from both the member pointer and the argument, and the two must agree exactly.
// That is why callers build a KoString or cast to std::int32_t first: a raw text pointer or an
// enumerator would not compile.
template <class Value>
Tarn::ErrorStatus setValue(KoDbSectionSettings* settings, std::int32_t type, std::int32_t geometry,
                           std::uint32_t property, Value SectionGeometrySettings::*field, const Value& value)
{
    SectionGeometrySettings* record = nullptr;
    if (const Tarn::ErrorStatus status = recordFor(settings, type, geometry, property, record); status != Tarn::eOk)
        return status;
    record->*field = value;
    return Tarn::eOk;
}

/// Brings the live-section visual styles in step with a changed live transparency.
void followLiveTransparency(const KoDbSectionSettings& settings, std::int32_t geometry, std::int32_t face,
                            std::int32_t edge)
{
    // The geometry chooses the style: foreground passes on both transparencies, fill only the face
    // value and only when it is not negative, and other geometries change no style. Each setter
    // passes -50 for the side it is not setting.
    KoDbDatabase* database = kodb::sectionDatabaseOf(settings);
    if (geometry == Settings::kGeomForeground)
        (void)kodb::getOrCreateSectionVisualStyle(database, u"KoLiveSectionForeground", face, edge, true);
    else if (geometry == Settings::kGeomFill && face >= 0)
        (void)kodb::getOrCreateSectionVisualStyle(database, u"KoLiveSectionFill", face, -50, true);
}

// Makes a deep copy, so the two objects share no geometry record afterwards. The target's
// geometries are cleared before the source's are read, so both arguments must be different
// records; kodbCopySectionSettings returns early when source and destination are the same object.
void copyTypeRecord(const SectionTypeSettings& from, SectionTypeSettings& to)
{
    to.sectionType = from.sectionType;
    to.generationOptions = from.generationOptions;
    // The stored list is copied first and then filtered, so unusable sources are dropped from the
    // copy while the original list stays as it was.
    to.sourceObjects = from.sourceObjects;
    (void)kodb::filterSectionSources(to.sourceObjects);
    to.destinationBlock = from.destinationBlock;
    to.destinationFile = from.destinationFile;
    to.geometries.clear();
    for (const auto& [kind, record] : from.geometries)
        to.geometries[kind] = std::make_unique<SectionGeometrySettings>(*record);
}

} // namespace

// ---- records

SectionGeometrySettings::SectionGeometrySettings() : SectionGeometrySettings(0, 0) {}

// A pair without a row in kDefaults, such as the (0, 0) of the default constructor, ends up with
// the blank values but still remembers its pair.
SectionGeometrySettings::SectionGeometrySettings(std::int32_t type, std::int32_t kind)
{
    fillBlank(*this);
    (void)fillSectionGeometryDefaults(*this, type, kind);
}

// Refills the record in place under its own pair, so pointers to the record stay valid while text
// pointers taken from it earlier do not.
void SectionGeometrySettings::reset()
{
    fillBlank(*this);
    (void)fillSectionGeometryDefaults(*this, sectionType, geometry);
}

// Overwrites the whole record, whatever it held, and returns 0 on both paths, which is why callers
// discard the result.
std::int32_t fillSectionGeometryDefaults(SectionGeometrySettings& record, std::int32_t type, std::int32_t kind)
{
    const DefaultRow* row = nullptr;
    for (const DefaultRow& candidate : kDefaults)
        if (candidate.type == type && candidate.kind == kind)
            row = &candidate;
    if (!row) {
        fillBlank(record);
    } else {
        const KoDbSymbolUtilities::InternalServices* services = KoDbSymbolUtilities::servicesPtr106();
        // Without the symbol services the names fall back to empty text, so a record can still be
        // built; only a row with its own linetype name, such as DASHED, keeps one.
        const char16_t* layerZero = services ? services->layerZeroName() : u"";
        const char16_t* continuous = services ? services->linetypeContinuousName() : u"";
        record.flags = row->flags;
        record.color = colorOfIndex(row->color);
        record.layer = row->layerZero ? layerZero : u"";
        record.linetype = row->linetype ? row->linetype : continuous;
        record.linetypeScale = 1.0;
        // Read at the moment of filling. A stored record keeps this name, while the scratch record
        // of valuesOf picks it up anew for each question.
        record.plotStyleName = services ? defaultPlotStyle() : u"";
        record.lineWeight = row->lineWeight;
        record.faceTransparency = row->transparency;
        record.edgeTransparency = row->transparency;
        record.hatchPatternType = row->patternType;
        record.hatchPatternName = row->pattern;
        record.hatchAngle = 0.0;
        record.hatchScale = 1.0;
        record.hatchSpacing = 1.0;
    }
    // Written on both paths, because fillBlank leaves the pair alone and a later reset needs it to
    // find the same row.
    record.sectionType = type;
    record.geometry = kind;
    return 0;
}

// Gives null for a type that was never written. The map keeps ownership, so callers must not
// delete the record.
const SectionTypeSettings* KoDbImpSectionSettings::typeRecord(std::int32_t type) const
{
    const auto found = types.find(type);
    return found == types.end() ? nullptr : found->second.get();
}

// Null covers both a missing type record and a missing geometry record; valuesOf treats the two
// alike and answers with defaults.
const SectionGeometrySettings* KoDbImpSectionSettings::geometryRecord(std::int32_t type, std::int32_t geometry) const
{
    const SectionTypeSettings* record = typeRecord(type);
    if (!record)
        return nullptr;
    const auto found = record->geometries.find(geometry);
    return found == record->geometries.end() ? nullptr : found->second.get();
}

// Returns null for an unknown type and otherwise a record, so later calls with the same type reach
// the same one.
SectionTypeSettings* KoDbImpSectionSettings::fetchOrCreateType(std::int32_t type)
{
    if (!isSectionType(type))
        return nullptr;
    if (const auto found = types.find(type); found != types.end() && found->second)
        return found->second.get();
    // Made before it is filed: a throw leaves no empty record for the filing to read through.
    auto made = std::make_unique<SectionTypeSettings>();
    made->sectionType = type;
    SectionTypeSettings* record = made.get();
    types[type] = std::move(made);
    return record;
}

SectionGeometrySettings* KoDbImpSectionSettings::fetchOrCreateGeometry(std::int32_t type, std::int32_t geometry)
{
    SectionTypeSettings* record = fetchOrCreateType(type);
    if (!record)
        return nullptr;
    // The reference is to the map's own slot, which operator[] creates empty for a new geometry;
    // assigning through it files the record.
    std::unique_ptr<SectionGeometrySettings>& kind = record->geometries[geometry];
    // A new record starts from the pair's defaults, so changing one property fixes all the others
    // at their default values of that moment.
    if (!kind)
        kind = std::make_unique<SectionGeometrySettings>(type, geometry);
    return kind.get();
}

// Geometry records are refilled, not removed, so the type keeps its set of stored pairs. The
// options go back to the same value generationOptions reports when there is no record.
void KoDbImpSectionSettings::resetType(SectionTypeSettings& record)
{
    record.generationOptions = Settings::kGenSourceAll | Settings::kGenNewBlock;
    record.sourceObjects.clear();
    record.destinationBlock = KoDbObjectId::kNull;
    record.destinationFile = KoString();
    for (auto& [kind, geometry] : record.geometries)
        geometry->reset();
}

namespace kodb {

// Edits the list in place, keeps the order and any duplicates, and returns how many ids were
// dropped. Null, invalid and erased ids go first, without being opened.
int filterSectionSources(std::vector<KoDbObjectId>& ids)
{
    int removed = 0;
    for (auto it = ids.begin(); it != ids.end();) {
        bool keep = !it->isNull() && it->isValid() && !it->isErased();
        if (keep) {
            KoDbEntity* entity = nullptr;
            // An id that cannot be opened stays in the list, because only an opened object can be
            // judged by its class.
            if (kodbOpenKoDbObject(entity, *it, KoDb::kForRead) == Tarn::eOk) {
                // A block reference has to be of exactly that class, since its class descriptor is
                // compared directly, while the solid, surface, body and region tests go through
                // cast.
                keep = entity->isA() == KoDbBlockReference::desc() || KoDb3dSolid::cast(entity) ||
                       KoDbSurface::cast(entity) || KoDbBody::cast(entity) || KoDbRegion::cast(entity);
                (void)entity->close();
            }
        }
        if (keep) {
            ++it;
        } else {
            // erase returns the position after the removed id, so the iterator is advanced only on
            // the other branch; advancing here too would skip an id.
            it = ids.erase(it);
            ++removed;
        }
    }
    return removed;
}

// An object that belongs to no database yet falls back to the host's working drawing. The result
// is null when there is no host or no working drawing.
KoDbDatabase* sectionDatabaseOf(const KoDbObject& object)
{
    if (KoDbDatabase* database = object.database())
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

} // namespace kodb

std::uint32_t kodbGetSupportedProperties(KoDbSectionSettings::SectionType type, KoDbSectionSettings::Geometry geometry)
{
    // Rows run live, 2D, 3D and columns run boundary, fill, background, foreground, tangency; the
    // two switches below must keep that order. Each number is a sum of property bits: live
    // boundary is 90 = 64 + 16 + 8 + 2, so a property with bit 4 is refused there. A 0 means the
    // pair supports no property at all.
    constexpr std::uint32_t kMasks[3][5] = {
        {90, 16091, 0, 475, 0},
        {32894, 15999, 16511, 16511, 127},
        {127, 15999, 126, 127, 0},
    };
    int row = -1;
    switch (type) {
    case Settings::kTypeLive: row = 0; break;
    case Settings::kType2d: row = 1; break;
    case Settings::kType3d: row = 2; break;
    default: return 0;
    }
    int column = -1;
    switch (geometry) {
    case Settings::kGeomBoundary: column = 0; break;
    case Settings::kGeomFill: column = 1; break;
    case Settings::kGeomBackground: column = 2; break;
    case Settings::kGeomForeground: column = 3; break;
    case Settings::kGeomTangency: column = 4; break;
    default: return 0;
    }
    return kMasks[row][column];
}

// The types argument is a set of bits, each section type's value being its own bit. Types left out
// keep their settings in the destination, and the current section type is not copied.
Tarn::ErrorStatus kodbCopySectionSettings(const KoDbSectionSettings* source, KoDbSectionSettings* destination,
                                          std::uint32_t types)
{
    if (!source || !destination)
        return Tarn::eInvalidInput;
    if (source == destination)
        return Tarn::eOk;
    destination->assertWriteEnabled();
    for (const std::int32_t type : {Settings::kType2d, Settings::kType3d, Settings::kTypeLive}) {
        if ((types & static_cast<std::uint32_t>(type)) == 0)
            continue;
        const SectionTypeSettings* from = impOf(source)->typeRecord(type);
        // Stands in when the source has no record for the type, so the destination loses its old
        // values and geometry records instead of keeping them beside copied ones.
        SectionTypeSettings fresh;
        fresh.sectionType = type;
        SectionTypeSettings* to = impOf(destination)->fetchOrCreateType(type);
        if (!to)
            continue;
        copyTypeRecord(from ? *from : fresh, *to);
    }
    return Tarn::eOk;
}

// ---- the object

KoDbSectionSettings::KoDbSectionSettings() : KoDbObject(new KoDbImpSectionSettings(this)) {}

KoDbSectionSettings::~KoDbSectionSettings() = default;

Tarn::ErrorStatus KoDbSectionSettings::getClassID(kodb::platform::Guid* classId) const
{
    // A null pointer is accepted: nothing is written and the result is still eOk.
    if (classId)
        *classId = kodb::platform::Guid{0x26A325BD, 0xC715, 0x48C5, {0xAE, 0x7D, 0x8E, 0x9E, 0xBE, 0xE0, 0x19, 0x22}};
    return Tarn::eOk;
}

KoDbSectionSettings::SectionType KoDbSectionSettings::currentSectionType() const
{
    return static_cast<SectionType>(impOf(this)->currentType);
}

Tarn::ErrorStatus KoDbSectionSettings::setCurrentSectionType(SectionType type)
{
    if (!isSectionType(type))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    impOf(this)->currentType = type;
    return Tarn::eOk;
}

// Only records that exist are reset, and none are created, because a missing record already reads
// as defaults. The current type goes back to 2D.
Tarn::ErrorStatus KoDbSectionSettings::reset()
{
    assertWriteEnabled();
    KoDbImpSectionSettings* imp = impOf(this);
    imp->currentType = kType2d;
    for (auto& [type, record] : imp->types)
        imp->resetType(*record);
    return Tarn::eOk;
}

// Unlike the form without arguments, this leaves the current section type alone and creates the
// type's record if it was missing.
Tarn::ErrorStatus KoDbSectionSettings::reset(SectionType type)
{
    if (!isSectionType(type))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    if (SectionTypeSettings* record = impOf(this)->fetchOrCreateType(type))
        impOf(this)->resetType(*record);
    return Tarn::eOk;
}

std::uint32_t KoDbSectionSettings::generationOptions(SectionType type) const
{
    // The live type and a type without a record both get the default options, so a caller cannot
    // tell these cases from a stored default.
    const SectionTypeSettings* record = isGenerationType(type) ? impOf(this)->typeRecord(type) : nullptr;
    return record ? record->generationOptions : static_cast<std::uint32_t>(kGenSourceAll | kGenNewBlock);
}

Tarn::ErrorStatus KoDbSectionSettings::setGenerationOptions(SectionType type, std::uint32_t options)
{
    // Exactly one source bit (1 or 2) and exactly one destination bit (16, 32 or 64) must be set.
    // So 33 passes with source 1 and destination 32, while 19 fails because its source part is 3,
    // and 1 fails because its destination part is 0. Bits outside the two groups are not tested
    // and are stored as given.
    const std::uint32_t source = options & 3;
    const std::uint32_t destination = options & 112;
    if (!isGenerationType(type) || (source != 1 && source != 2) ||
        (destination != 16 && destination != 32 && destination != 64))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    SectionTypeSettings* record = impOf(this)->fetchOrCreateType(type);
    if (!record)
        return Tarn::eNullObjectPointer;
    record->generationOptions = options;
    return Tarn::eOk;
}

// Adds the stored sources after the ids the caller already had, then filters the combined list, so
// unusable ids of the caller go too. With 2 ids given, one of them erased, and 3 usable ones
// stored, the caller gets 4. When the type has no record, the array is left untouched and
// unfiltered.
Tarn::ErrorStatus KoDbSectionSettings::getSourceObjects(SectionType type, KoArray<KoDbObjectId>& ids) const
{
    if (!isGenerationType(type))
        return Tarn::eInvalidInput;
    const SectionTypeSettings* record = impOf(this)->typeRecord(type);
    if (!record)
        return Tarn::eOk;
    // A separate copy is needed because ids is emptied before the result is appended, and a failed
    // append has to put these back.
    const std::vector<KoDbObjectId> given(ids.begin(), ids.end());
    std::vector<KoDbObjectId> all = given;
    all.insert(all.end(), record->sourceObjects.begin(), record->sourceObjects.end());
    (void)kodb::filterSectionSources(all);
    ids.setLogicalLength(0);
    for (const KoDbObjectId& id : all)
        if (ids.append(id) < 0) {
            // A list short of sources would section less than was chosen: the caller's ids come back, in the room
            // they had.
            ids.setLogicalLength(0);
            for (const KoDbObjectId& back : given)
                (void)ids.append(back);
            return Tarn::eOutOfMemory;
        }
    return Tarn::eOk;
}

// Replaces the stored list instead of adding to it. Unusable ids are dropped silently, so eOk does
// not mean that each given id was stored, and an empty array clears the sources.
Tarn::ErrorStatus KoDbSectionSettings::setSourceObjects(SectionType type, const KoArray<KoDbObjectId>& ids)
{
    if (!isGenerationType(type))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    // The new list is whole before it takes the old one's place: a throw leaves the stored sources as they were.
    std::vector<KoDbObjectId> sources(ids.begin(), ids.end());
    (void)kodb::filterSectionSources(sources);
    SectionTypeSettings* record = impOf(this)->fetchOrCreateType(type);
    if (!record)
        return Tarn::eNullObjectPointer;
    // After the swap the local vector holds the old list and frees it on return.
    record->sourceObjects.swap(sources);
    return Tarn::eOk;
}

KoDbObjectId KoDbSectionSettings::destinationBlock(SectionType type) const
{
    const SectionTypeSettings* record = isGenerationType(type) ? impOf(this)->typeRecord(type) : nullptr;
    // Checked again at each read, since the block may have been erased after it was stored. The
    // stored id itself is not cleared.
    if (!record || !record->destinationBlock.isValid() || record->destinationBlock.isErased())
        return KoDbObjectId::kNull;
    return record->destinationBlock;
}

Tarn::ErrorStatus KoDbSectionSettings::setDestinationBlock(SectionType type, const KoDbObjectId& id)
{
    // A null id is refused, so this method cannot clear the destination; reset does that.
    if (!isGenerationType(type) || id.isNull() || !id.isValid() || id.isErased())
        return Tarn::eInvalidInput;
    {
        KoDbEntity* entity = nullptr;
        if (kodbOpenKoDbObject(entity, id, KoDb::kForRead) != Tarn::eOk)
            return Tarn::eInvalidInput;
        // The answer is taken before the close, because the entity pointer must not be used after
        // it. The reference is closed again on both outcomes, before the settings are changed.
        const bool reference = entity->isA() == KoDbBlockReference::desc();
        (void)entity->close();
        if (!reference)
            return Tarn::eInvalidInput;
    }
    assertWriteEnabled();
    SectionTypeSettings* record = impOf(this)->fetchOrCreateType(type);
    if (!record)
        return Tarn::eNullObjectPointer;
    record->destinationBlock = id;
    return Tarn::eOk;
}

// Gives empty text, never null, for the live type or a missing record. Otherwise the pointer
// belongs to the record and does not survive a change of the file name.
const char16_t* KoDbSectionSettings::destinationFile(SectionType type) const
{
    const SectionTypeSettings* record = isGenerationType(type) ? impOf(this)->typeRecord(type) : nullptr;
    return record ? record->destinationFile.kwszPtr() : u"";
}

Tarn::ErrorStatus KoDbSectionSettings::setDestinationFile(SectionType type, const char16_t* fileName)
{
    if (!isGenerationType(type))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    SectionTypeSettings* record = impOf(this)->fetchOrCreateType(type);
    if (!record)
        return Tarn::eNullObjectPointer;
    // Null counts as empty text here and clears the name, whereas the layer, linetype, plot style
    // and hatch pattern setters refuse null.
    record->destinationFile = fileName ? fileName : u"";
    return Tarn::eOk;
}

bool KoDbSectionSettings::visibility(SectionType type, Geometry geometry) const
{
    return flagOf(this, type, geometry, kPropVisibility, Flag::kVisible);
}

Tarn::ErrorStatus KoDbSectionSettings::setVisibility(SectionType type, Geometry geometry, bool visible)
{
    return setFlag(this, type, geometry, kPropVisibility, Flag::kVisible, visible);
}

KoCmColor KoDbSectionSettings::color(SectionType type, Geometry geometry) const
{
    return valuesOf(this, type, geometry).color;
}

Tarn::ErrorStatus KoDbSectionSettings::setColor(SectionType type, Geometry geometry, const KoCmColor& color)
{
    // A live section needs a colour of its own, so by-layer and by-block are refused before the
    // record is reached; the other types accept them.
    if (type == kTypeLive && (color.isByLayer() || color.isByBlock()))
        return Tarn::eInvalidInput;
    return setValue(this, type, geometry, kPropColor, &SectionGeometrySettings::color, color);
}

const char16_t* KoDbSectionSettings::layer(SectionType type, Geometry geometry) const
{
    return valuesOf(this, type, geometry).layer.kwszPtr();
}

Tarn::ErrorStatus KoDbSectionSettings::setLayer(SectionType type, Geometry geometry, const char16_t* name)
{
    if (!name)
        return Tarn::eInvalidInput;
    return setValue(this, type, geometry, kPropLayer, &SectionGeometrySettings::layer, KoString(name));
}

const char16_t* KoDbSectionSettings::linetype(SectionType type, Geometry geometry) const
{
    return valuesOf(this, type, geometry).linetype.kwszPtr();
}

Tarn::ErrorStatus KoDbSectionSettings::setLinetype(SectionType type, Geometry geometry, const char16_t* name)
{
    if (!name)
        return Tarn::eInvalidInput;
    if (type == kTypeLive) {
        // The name is compared with the localised reserved words, and a match with either is
        // refused, as setColor does for colours. A word the host does not supply is skipped.
        for (const std::int32_t reserved : {KoDb::kByLayer, KoDb::kByBlock}) {
            const char16_t* local = kodbGetReservedString(reserved, true);
            if (local && kodb::compareNames(name, local) == 0)
                return Tarn::eInvalidInput;
        }
    }
    return setValue(this, type, geometry, kPropLinetype, &SectionGeometrySettings::linetype, KoString(name));
}

double KoDbSectionSettings::linetypeScale(SectionType type, Geometry geometry) const
{
    return valuesOf(this, type, geometry).linetypeScale;
}

// The scale is stored as given; the only tests are those of recordFor. The hatch angle, scale and
// spacing setters work the same way.
Tarn::ErrorStatus KoDbSectionSettings::setLinetypeScale(SectionType type, Geometry geometry, double scale)
{
    return setValue(this, type, geometry, kPropLinetypeScale, &SectionGeometrySettings::linetypeScale, scale);
}

const char16_t* KoDbSectionSettings::plotStyleName(SectionType type, Geometry geometry) const
{
    return valuesOf(this, type, geometry).plotStyleName.kwszPtr();
}

Tarn::ErrorStatus KoDbSectionSettings::setPlotStyleName(SectionType type, Geometry geometry, const char16_t* name)
{
    if (!name)
        return Tarn::eInvalidInput;
    return setValue(this, type, geometry, kPropPlotStyle, &SectionGeometrySettings::plotStyleName, KoString(name));
}

// The record holds a plain integer, so the weight is cast here on the way out and in setLineWeight
// on the way in.
KoDb::LineWeight KoDbSectionSettings::lineWeight(SectionType type, Geometry geometry) const
{
    return static_cast<KoDb::LineWeight>(valuesOf(this, type, geometry).lineWeight);
}

Tarn::ErrorStatus KoDbSectionSettings::setLineWeight(SectionType type, Geometry geometry, KoDb::LineWeight weight)
{
    return setValue(this, type, geometry, kPropLineWeight, &SectionGeometrySettings::lineWeight,
                    static_cast<std::int32_t>(weight));
}

std::int32_t KoDbSectionSettings::faceTransparency(SectionType type, Geometry geometry) const
{
    return valuesOf(this, type, geometry).faceTransparency;
}

Tarn::ErrorStatus KoDbSectionSettings::setFaceTransparency(SectionType type, Geometry geometry,
                                                           std::int32_t transparency)
{
    // Only the upper limit is tested: 100 passes, 101 is refused, and negative numbers are stored.
    if (transparency > 100)
        return Tarn::eInvalidInput;
    SectionGeometrySettings* record = nullptr;
    if (const Tarn::ErrorStatus status = recordFor(this, type, geometry, kPropFaceTransparency, record);
        status != Tarn::eOk)
        return status;
    // An unchanged value returns before any visual style is touched, but recordFor may already
    // have filed a new record with the defaults.
    if (record->faceTransparency == transparency)
        return Tarn::eOk;
    record->faceTransparency = transparency;
    // The record is already changed at this point and the outcome of the style update is
    // discarded, so eOk speaks for the record alone.
    followLiveTransparency(*this, geometry, transparency, -50);
    return Tarn::eOk;
}

std::int32_t KoDbSectionSettings::edgeTransparency(SectionType type, Geometry geometry) const
{
    return valuesOf(this, type, geometry).edgeTransparency;
}

Tarn::ErrorStatus KoDbSectionSettings::setEdgeTransparency(SectionType type, Geometry geometry,
                                                           std::int32_t transparency)
{
    if (transparency > 100)
        return Tarn::eInvalidInput;
    SectionGeometrySettings* record = nullptr;
    if (const Tarn::ErrorStatus status = recordFor(this, type, geometry, kPropEdgeTransparency, record);
        status != Tarn::eOk)
        return status;
    if (record->edgeTransparency == transparency)
        return Tarn::eOk;
    record->edgeTransparency = transparency;
    // Only the foreground style takes an edge transparency; for other geometries the value is just
    // stored.
    if (geometry == kGeomForeground)
        followLiveTransparency(*this, geometry, -50, transparency);
    return Tarn::eOk;
}

bool KoDbSectionSettings::hatchVisibility(SectionType type, Geometry geometry) const
{
    return flagOf(this, type, geometry, kPropHatchVisibility, Flag::kHatchVisible);
}

Tarn::ErrorStatus KoDbSectionSettings::setHatchVisibility(SectionType type, Geometry geometry, bool visible)
{
    return setFlag(this, type, geometry, kPropHatchVisibility, Flag::kHatchVisible, visible);
}

Tarn::ErrorStatus KoDbSectionSettings::getHatchPattern(SectionType type, Geometry geometry, std::int32_t& patternType,
                                                       const char16_t*& name) const
{
    // Type and name are read from the same record, so they belong together. The name pointer may
    // lead into the shared scratch record and has to be copied before the next question.
    const SectionGeometrySettings& values = valuesOf(this, type, geometry);
    patternType = values.hatchPatternType;
    name = values.hatchPatternName.kwszPtr();
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbSectionSettings::setHatchPattern(SectionType type, Geometry geometry, std::int32_t patternType,
                                                       const char16_t* name)
{
    if (!name)
        return Tarn::eInvalidInput;
    SectionGeometrySettings* record = nullptr;
    // Property 0 means no support test, so the pattern can be stored for a pair whose mask is 0;
    // an unknown section type then ends in eNullObjectPointer, not eInvalidInput.
    if (const Tarn::ErrorStatus status = recordFor(this, type, geometry, 0, record); status != Tarn::eOk)
        return status;
    record->hatchPatternType = patternType;
    record->hatchPatternName = name;
    return Tarn::eOk;
}

double KoDbSectionSettings::hatchAngle(SectionType type, Geometry geometry) const
{
    return valuesOf(this, type, geometry).hatchAngle;
}

Tarn::ErrorStatus KoDbSectionSettings::setHatchAngle(SectionType type, Geometry geometry, double angle)
{
    return setValue(this, type, geometry, kPropHatchAngle, &SectionGeometrySettings::hatchAngle, angle);
}

double KoDbSectionSettings::hatchScale(SectionType type, Geometry geometry) const
{
    return valuesOf(this, type, geometry).hatchScale;
}

Tarn::ErrorStatus KoDbSectionSettings::setHatchScale(SectionType type, Geometry geometry, double scale)
{
    return setValue(this, type, geometry, kPropHatchScale, &SectionGeometrySettings::hatchScale, scale);
}

// A pair with no record reports 1.0, since both the table defaults and the blank values use that
// spacing.
double KoDbSectionSettings::hatchSpacing(SectionType type, Geometry geometry) const
{
    return valuesOf(this, type, geometry).hatchSpacing;
}

Tarn::ErrorStatus KoDbSectionSettings::setHatchSpacing(SectionType type, Geometry geometry, double spacing)
{
    return setValue(this, type, geometry, kPropHatchSpacing, &SectionGeometrySettings::hatchSpacing, spacing);
}

// False can mean either that the flag is off or that the pair does not support it;
// kodbGetSupportedProperties tells the two apart.
bool KoDbSectionSettings::hiddenLine(SectionType type, Geometry geometry) const
{
    return flagOf(this, type, geometry, kPropHiddenLine, Flag::kHiddenLines);
}

Tarn::ErrorStatus KoDbSectionSettings::setHiddenLine(SectionType type, Geometry geometry, bool visible)
{
    return setFlag(this, type, geometry, kPropHiddenLine, Flag::kHiddenLines, visible);
}

bool KoDbSectionSettings::divisionLines(SectionType type, Geometry geometry) const
{
    return flagOf(this, type, geometry, kPropDivisionLines, Flag::kDivisionLines);
}

// Even switching the flag off creates the pair's record when it is missing, provided the pair
// supports the property.
Tarn::ErrorStatus KoDbSectionSettings::setDivisionLines(SectionType type, Geometry geometry, bool visible)
{
    return setFlag(this, type, geometry, kPropDivisionLines, Flag::kDivisionLines, visible);
}
