/*
 * Gathers the run-time classes of materials, maps, textures and the light, shadow, sky and tone
 * parameters into one compile-time list, from which the macro below makes materialsClassTable.
 */
#include "objects/materials/material_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/objects/materials/light_parameters.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/materials/material_traits.h>
#include <kodb/objects/materials/material_values.h>

namespace kodb {
namespace {

// The position in this list is the order of registration, so moving an entry changes that order.
constexpr auto kMaterialClasses =
    classList<KoGiMaterialColor, KoGiMapper, KoGiMaterialMap, KoGiMaterialTexture, KoGiImageTexture,
              KoGiImageFileTexture, KoGiProceduralTexture, KoGiWoodTexture, KoGiMarbleTexture, KoGiGenericTexture,
              KoDbMaterial, KoGiShadowParameters, KoGiShadowParameters2, KoGiLightAttenuation, KoGiSkyParameters,
              KoGiToneOperatorParameters, KoGiMaterialTraits, KoGiMaterialTraits2>;

} // namespace

KODB_FOLDER_TABLE(materialsClassTable, kMaterialClasses)

} // namespace kodb
