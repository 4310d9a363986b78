#pragma once

#include <kodb/foundation/basics/error_status.h>

#include "objects/materials/material_imp.h"

#include <cstdint>

struct resbuf;
class KoGiMaterialMap;

namespace kodb {

/// Builds a result-buffer chain item by item and frees it at the end. A failed allocation leaves no chain.
class MaterialChain
{
public:
    MaterialChain() = default;
    MaterialChain(const MaterialChain&) = delete;
    MaterialChain& operator=(const MaterialChain&) = delete;
    ~MaterialChain();

    void text(std::int16_t code, const char16_t* value);
    void real(std::int16_t code, double value);
    void int16(std::int16_t code, std::int16_t value);
    void int32(std::int16_t code, std::int32_t value);
    /// The channel's source under its key code and, for a wood or marble texture, the texture's items.
    void sourceAndTexture(std::int16_t keyCode, const KoGiMaterialMap& map);
    const resbuf* head() const { return mFailed ? nullptr : mHead; }

private:
    resbuf* append(std::int16_t code);

    resbuf* mHead = nullptr;
    resbuf* mTail = nullptr;
    bool mFailed = false;
};

/// The code under which the kept records give a channel's source: 72 diffuse, 77 specular, 171 reflection,
/// 175 opacity, 179 bump, 273 refraction.
std::int16_t channelKeyCode(MaterialChannel channel);
/// Reads the items of a wood (277 = 0) or marble (277 = 1) texture into the map and moves `items` behind them;
/// eInvalidInput at the first item that is missing or out of order. Kind 2 gives an empty image-file texture;
/// another kind leaves the map as it was.
Tarn::ErrorStatus readProceduralTexture(const resbuf*& items, KoGiMaterialMap& map);
/// The items of the "ADVMATERIAL" record; eBadZtxSequence for another shape, the values before the fault kept.
Tarn::ErrorStatus readAdvancedItems(const resbuf* items, AdvancedMaterialData& data);
/// The items of the "NORMAL" record; eBadZtxSequence at the first missing or other code.
Tarn::ErrorStatus readNormalMapItems(const resbuf* items, NormalMapData& data);

} // namespace kodb
