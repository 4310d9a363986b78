/*
 * Finds or creates named materials in a database's material dictionary, reads a material's name
 * back by id, and decides whether an entity uses a given standard material. Creation gives all the
 * material's channels one shared texture map, sized from the database's insertion units. Objects
 * are opened for the length of a call and closed on the way out, so callers hold ids and not open
 * pointers. The entity test compares modes first and falls back to a name lookup.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity_types.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/materials/material.h>

#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"
#include "database/entities/entity_references.h"

namespace {

// Drawing units in one inch, by INSUNITS; no units count as inches.
double unitsPerInch(std::int32_t units)
{
    // The metric cases all derive from this factor: it is multiplied by the units in a metre or
    // divided by the metres in a unit. Decimeters give 0.0254 * 10 = 0.254 per inch, kilometers
    // 0.0254 / 1000 = 0.0000254.
    constexpr double kMetresPerInch = 0.0254;
    switch (units) {
    case KoDb::kUnitsFeet: return 1.0 / 12.0;
    case KoDb::kUnitsMiles: return 1.0 / 63360.0;
    case KoDb::kUnitsMillimeters: return 25.4;
    case KoDb::kUnitsCentimeters: return 2.54;
    case KoDb::kUnitsMeters: return kMetresPerInch;
    case KoDb::kUnitsKilometers: return kMetresPerInch / 1e3;
    case KoDb::kUnitsMicroinches: return 1e6;
    case KoDb::kUnitsMils: return 1e3;
    case KoDb::kUnitsYards: return 1.0 / 36.0;
    case KoDb::kUnitsAngstroms: return kMetresPerInch * 1e10;
    case KoDb::kUnitsNanometers: return kMetresPerInch * 1e9;
    case KoDb::kUnitsMicrons: return kMetresPerInch * 1e6;
    case KoDb::kUnitsDecimeters: return kMetresPerInch * 10.0;
    case KoDb::kUnitsDekameters: return kMetresPerInch / 10.0;
    case KoDb::kUnitsHectometers: return kMetresPerInch / 100.0;
    case KoDb::kUnitsGigameters: return kMetresPerInch / 1e9;
    case KoDb::kUnitsAstronomical: return kMetresPerInch / 1.495978707e11;
    case KoDb::kUnitsLightYears: return kMetresPerInch / 9.4607304725808e15;
    case KoDb::kUnitsParsecs: return kMetresPerInch / 3.0856775814913673e16;
    default: return 1.0;
    }
}

// Every channel of a standard material spans a texture over 48 inches in both directions.
KoGiMaterialMap standardMap(const KoDbDatabase& database)
{
    // In a drawing in millimeters the span is 48 * 25.4 = 1219.2 units, in feet 48 / 12 = 4, so
    // the texture keeps its physical size whatever the units.
    const double span = 48.0 * unitsPerInch(database.insunits());
    KoGiMaterialMap map = KoGiMaterialMap::kNull;
    KoGiMapper mapper = map.mapper();
    KoGeMatrix3d transform;
    // The axes hold reciprocals because the transform takes drawing coordinates to texture
    // coordinates: with a span of 1219.2, x = 1219.2 lands on 1.0. Z is left unscaled.
    transform.setCoordSystem(KoGePoint3d(0.0, 0.0, 0.0), KoGeVector3d(1.0 / span, 0.0, 0.0),
                             KoGeVector3d(0.0, 1.0 / span, 0.0), KoGeVector3d(0.0, 0.0, 1.0));
    mapper.setTransform(transform);
    map.setMapper(mapper);
    return map;
}

void closeOrFatal(KoDbObject* object)
{
    const Tarn::ErrorStatus status = object->close();
    if (status != Tarn::eOk)
        KODB_FATAL(status);
}

} // namespace

namespace kodb {

// Returns the id of the material with this name, making it when the dictionary has none. A null id
// means the dictionary could not be opened, upgraded or extended.
KoDbObjectId createStandardMaterial(KoDbDatabase& database, const char16_t* name)
{
    KoDbDictionary* materials = nullptr;
    if (database.getMaterialDictionary(materials, KoDb::kForRead) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    // An existing entry is returned as it stands; its maps are not reset to the standard ones.
    if (materials->getAt(name, id) == Tarn::eOk) {
        closeOrFatal(materials);
        return id;
    }
    // The dictionary is opened for read first and upgraded only when an entry must be added, so a
    // lookup that succeeds needs no write access.
    if (materials->upgradeOpen() != Tarn::eOk) {
        closeOrFatal(materials);
        return KoDbObjectId::kNull;
    }
    auto* material = new KoDbMaterial;
    // Until setAt succeeds the material belongs to this function and must be deleted on failure.
    // Afterwards it is in the database and must be closed, not deleted.
    if (materials->setAt(name, material, id) != Tarn::eOk) {
        delete material;
        closeOrFatal(materials);
        return KoDbObjectId::kNull;
    }
    const KoGiMaterialMap map = standardMap(database);
    KoGiMaterialColor color;
    KoGiMaterialMap old;
    double value = 0.0;
    // The getters fetch the new material's own colour and value so that the setters can hand them
    // back unchanged with the new map. The map they return in old is discarded.
    material->diffuse(color, old);
    material->setDiffuse(color, map);
    material->setBump(map);
    material->specular(color, old, value);
    material->setSpecular(color, map, value);
    material->setReflection(map);
    material->opacity(value, old);
    material->setOpacity(value, map);
    material->refraction(value, old);
    material->setRefraction(value, map);
    closeOrFatal(material);
    closeOrFatal(materials);
    return id;
}

} // namespace kodb

namespace kodb {

bool isMaterial(KoDbObjectId id)
{
    KoDbMaterial* material = nullptr;
    if (kodbOpenMaterial(material, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    (void)material->close();
    return true;
}

bool materialName(KoDbObjectId id, std::u16string& name)
{
    KoDbMaterial* material = nullptr;
    if (kodbOpenMaterial(material, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    // The text is copied into the caller's string while the material is still open. When the open
    // fails, name keeps what it had.
    name = material->name().kwszPtr();
    (void)material->close();
    return true;
}

Tarn::ErrorStatus materialOfName(KoDbDatabase* database, const std::u16string& name, KoDbObjectId& id)
{
    KoDbDictionary* materials = nullptr;
    if (const Tarn::ErrorStatus status = database->getMaterialDictionary(materials, KoDb::kForRead);
        status != Tarn::eOk)
        return status;
    const Tarn::ErrorStatus status = materials->getAt(name.c_str(), id);
    (void)materials->close();
    return status;
}

} // namespace kodb

bool KoDbImpEntity::isStandardMaterial(Mode mode, const char16_t* name) const
{
    const Mode own = materialMode();
    if (own == mode)
        return true;
    // Only an explicit mode leaves room for a match by name; a different mode of another kind is a
    // plain no.
    if (own != kModeExplicit)
        return false;
    // In a database the mode says all; outside one the entity may name a standard material by id.
    std::u16string found;
    // The name lookup needs a material id, an entity with no object id of its own and a name to
    // compare with. If one is missing, or the material cannot be opened, the answer is false.
    if (materialSlotId().isNull() || !objectId().isNull() || !name || !kodb::materialName(materialSlotId(), found))
        return false;
    return KoString(found.c_str()).compareNoCase(name) == 0;
}
