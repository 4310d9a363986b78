#include "objects/materials/material_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/objects/materials/light_parameters.h>
#include <kodb/objects/materials/material.h>
#include <kodb/objects/materials/material_traits.h>
#include <kodb/objects/materials/material_values.h>

namespace kodb {
namespace {

const ClassEntry kMaterialClasses[] = {
    KODB_CLASS(KoGiMaterialColor),          KODB_CLASS(KoGiMapper),           KODB_CLASS(KoGiMaterialMap),
    KODB_CLASS(KoGiMaterialTexture),        KODB_CLASS(KoGiImageTexture),     KODB_CLASS(KoGiImageFileTexture),
    KODB_CLASS(KoGiProceduralTexture),      KODB_CLASS(KoGiWoodTexture),      KODB_CLASS(KoGiMarbleTexture),
    KODB_CLASS(KoGiGenericTexture),         KODB_CLASS(KoDbMaterial),         KODB_CLASS(KoGiShadowParameters),
    KODB_CLASS(KoGiShadowParameters2),      KODB_CLASS(KoGiLightAttenuation), KODB_CLASS(KoGiSkyParameters),
    KODB_CLASS(KoGiToneOperatorParameters), KODB_CLASS(KoGiMaterialTraits),   KODB_CLASS(KoGiMaterialTraits2),
};

} // namespace

KODB_FOLDER_TABLE(materialsClassTable, kMaterialClasses)

} // namespace kodb
