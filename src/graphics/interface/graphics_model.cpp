/*
 * Gives the model class its defaulted destructor in this one source.
 */
#include <kodb/graphics/interface/graphics_model.h>

KoGsModel::~KoGsModel() = default;
