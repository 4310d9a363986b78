/*
 * Turns material values into a linked chain of result-buffer items and reads such chains back. On
 * the writing side append links a new item behind the tail, and after one failed allocation the
 * chain stays failed, so a caller needs to check head() just once at the end. On the reading side
 * a cursor moves only over an item that carries the expected code, so items are told apart by
 * position and code together. sourceAndTexture and readProceduralTexture share one item order and
 * have to change together; the advanced and normal-map readers walk their own fixed sequences with
 * the same helpers.
 */
#include "objects/materials/material_chain.h"

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/materials/material_values.h>

namespace kodb {

MaterialChain::~MaterialChain()
{
    // Frees from mHead and not through head(), which gives null after a failure although a partly
    // built chain may still be linked here.
    koutRelRb(mHead);
}

resbuf* MaterialChain::append(std::int16_t code)
{
    if (mFailed)
        return nullptr;
    resbuf* item = koutNewRb(code);
    if (!item) {
        mFailed = true;
        return nullptr;
    }
    if (mTail)
        mTail->rbnext = item;
    else
        mHead = item;
    mTail = item;
    return item;
}

void MaterialChain::text(std::int16_t code, const char16_t* value)
{
    if (resbuf* item = append(code)) {
        // The item is already linked when its string is allocated. Clearing rstring first keeps an
        // unset pointer out of the chain if that allocation fails, and the destructor still
        // releases the item.
        item->resval.rstring = nullptr;
        if (koutNewString(value ? value : u"", item->resval.rstring) != Tarn::eOk)
            mFailed = true;
    }
}

void MaterialChain::real(std::int16_t code, double value)
{
    if (resbuf* item = append(code))
        item->resval.rreal = value;
}

void MaterialChain::int16(std::int16_t code, std::int16_t value)
{
    if (resbuf* item = append(code))
        item->resval.rint = value;
}

void MaterialChain::int32(std::int16_t code, std::int32_t value)
{
    if (resbuf* item = append(code))
        item->resval.rlong = value;
}

namespace {

void colorItems(MaterialChain& chain, std::int16_t methodCode, std::int16_t factorCode, std::int16_t valueCode,
                const KoGiMaterialColor& color)
{
    chain.int16(methodCode, static_cast<std::int16_t>(color.method()));
    chain.real(factorCode, color.factor());
    chain.int32(valueCode, static_cast<std::int32_t>(color.color().color()));
}

// Takes the next item when it carries the code.
const resbuf* take(const resbuf*& item, std::int16_t code)
{
    // On a mismatch the cursor stays where it is, which lets a caller try another code on the same
    // item or treat the item as optional.
    if (!item || item->restype != code)
        return nullptr;
    const resbuf* taken = item;
    item = item->rbnext;
    return taken;
}

bool takeColor(const resbuf*& item, std::int16_t methodCode, std::int16_t factorCode, std::int16_t valueCode,
               KoGiMaterialColor& color)
{
    const resbuf* method = take(item, methodCode);
    // Each step runs only if the one before it found its item, so a non-null value proves that all
    // three are there. If the factor is missing, the cursor has still moved past the method.
    const resbuf* factor = method ? take(item, factorCode) : nullptr;
    const resbuf* value = factor ? take(item, valueCode) : nullptr;
    if (!value)
        return false;
    color.setMethod(static_cast<std::uint32_t>(method->resval.rint));
    color.setFactor(factor->resval.rreal);
    KoCmEntityColor packed;
    (void)packed.setColor(static_cast<std::uint32_t>(value->resval.rlong));
    color.setColor(packed);
    return true;
}

bool takeReal(const resbuf*& item, std::int16_t code, double& value)
{
    const resbuf* taken = take(item, code);
    if (taken)
        value = taken->resval.rreal;
    return taken != nullptr;
}

} // namespace

void MaterialChain::sourceAndTexture(std::int16_t keyCode, const KoGiMaterialMap& map)
{
    const KoGiMaterialTexture* texture = map.texture();
    // The texture's class decides here, not map.source(). A wood texture under key code 72 gives
    // the codes 72, 277 (value 0), 278, 140, 95, 279, 141, 96, 142, 143, 144.
    if (const KoGiWoodTexture* wood = KoGiWoodTexture::cast(texture)) {
        int16(keyCode, static_cast<std::int16_t>(KoGiMaterialMap::kProcedural));
        int16(277, 0);
        colorItems(*this, 278, 140, 95, wood->color1());
        colorItems(*this, 279, 141, 96, wood->color2());
        real(142, wood->radialNoise());
        real(143, wood->axialNoise());
        real(144, wood->grainThickness());
    } else if (const KoGiMarbleTexture* marble = KoGiMarbleTexture::cast(texture)) {
        int16(keyCode, static_cast<std::int16_t>(KoGiMaterialMap::kProcedural));
        int16(277, 1);
        colorItems(*this, 280, 145, 97, marble->stoneColor());
        colorItems(*this, 281, 146, 98, marble->veinColor());
        real(147, marble->veinSpacing());
        real(148, marble->veinWidth());
    } else {
        // A generic texture counts as an image file: its definition travels in the extension dictionary.
        const bool generic = KoGiGenericTexture::cast(texture) != nullptr;
        // A procedural source without a texture would go out with no items behind it;
        // writeMaterialRoundTrip turns such a map away before it calls this method.
        int16(keyCode, static_cast<std::int16_t>(generic ? KoGiMaterialMap::kFile : map.source()));
    }
}

std::int16_t channelKeyCode(MaterialChannel channel)
{
    switch (channel) {
    case MaterialChannel::kDiffuse: return 72;
    case MaterialChannel::kSpecular: return 77;
    case MaterialChannel::kReflection: return 171;
    case MaterialChannel::kOpacity: return 175;
    case MaterialChannel::kBump: return 179;
    case MaterialChannel::kRefraction: return 273;
    // None of the six channels has the code 0, so it can stand for a channel without a key code.
    default: return 0;
    }
}

Tarn::ErrorStatus readProceduralTexture(const resbuf*& item, KoGiMaterialMap& map)
{
    const resbuf* kind = take(item, 277);
    if (!kind)
        return Tarn::eInvalidInput;
    switch (kind->resval.rint) {
    case 0: {
        KoGiWoodTexture wood;
        KoGiMaterialColor first;
        KoGiMaterialColor second;
        double radial = 0.0;
        double axial = 0.0;
        double grain = 0.0;
        // The values are gathered in locals first, so a missing item leaves the map unchanged,
        // though the cursor may have moved past the items before it.
        if (!takeColor(item, 278, 140, 95, first) || !takeColor(item, 279, 141, 96, second) ||
            !takeReal(item, 142, radial) || !takeReal(item, 143, axial) || !takeReal(item, 144, grain))
            return Tarn::eInvalidInput;
        wood.setColor1(first);
        wood.setColor2(second);
        wood.setRadialNoise(radial);
        wood.setAxialNoise(axial);
        wood.setGrainThickness(grain);
        map.setTexture(&wood);
        return Tarn::eOk;
    }
    case 1: {
        KoGiMarbleTexture marble;
        KoGiMaterialColor stone;
        KoGiMaterialColor vein;
        double spacing = 0.0;
        double width = 0.0;
        if (!takeColor(item, 280, 145, 97, stone) || !takeColor(item, 281, 146, 98, vein) ||
            !takeReal(item, 147, spacing) || !takeReal(item, 148, width))
            return Tarn::eInvalidInput;
        marble.setStoneColor(stone);
        marble.setVeinColor(vein);
        marble.setVeinSpacing(spacing);
        marble.setVeinWidth(width);
        map.setTexture(&marble);
        return Tarn::eOk;
    }
    case 2: {
        KoGiImageFileTexture empty;
        map.setTexture(&empty);
        return Tarn::eOk;
    }
    default: return Tarn::eOk;
    }
}

Tarn::ErrorStatus readAdvancedItems(const resbuf* item, AdvancedMaterialData& data)
{
    const resbuf* taken = nullptr;
    if (!takeReal(item, 460, data.colorBleedScale) || !takeReal(item, 461, data.indirectBumpScale) ||
        !takeReal(item, 462, data.reflectanceScale) || !takeReal(item, 463, data.transmittanceScale))
        return Tarn::eBadZtxSequence;
    if (!(taken = take(item, 290)))
        return Tarn::eBadZtxSequence;
    data.twoSided = taken->resval.rint != 0;
    // The value may come under either code. The second take runs only when the first left the
    // cursor in place, so one item is consumed, not two.
    if (!(taken = take(item, 270)) && !(taken = take(item, 400)))
        return Tarn::eBadZtxSequence;
    data.luminanceMode = static_cast<std::uint32_t>(taken->resval.rint);
    if (!takeReal(item, 464, data.luminance))
        return Tarn::eBadZtxSequence;
    // An optional item: without it the cursor already stands at the next code, and data.anonymous
    // keeps its value.
    if ((taken = take(item, 293)))
        data.anonymous = taken->resval.rint != 0;
    if (!(taken = take(item, 272)) && !(taken = take(item, 402)))
        return Tarn::eBadZtxSequence;
    data.globalIllumination = static_cast<std::uint32_t>(taken->resval.rint);
    if (!(taken = take(item, 273)) && !(taken = take(item, 403)))
        return Tarn::eBadZtxSequence;
    data.finalGather = static_cast<std::uint32_t>(taken->resval.rint);
    // An item left over makes the sequence bad, even though the values have been stored by then.
    return item ? Tarn::eBadZtxSequence : Tarn::eOk;
}

Tarn::ErrorStatus readNormalMapItems(const resbuf* item, NormalMapData& data)
{
    const resbuf* taken = nullptr;
    // Code 271 stands for the method here and for the V tiling at the end; only the position tells
    // them apart.
    if (!(taken = take(item, 271)) && !(taken = take(item, 401)))
        return Tarn::eBadZtxSequence;
    data.method = static_cast<std::uint32_t>(taken->resval.rint);
    if (!takeReal(item, 465, data.strength))
        return Tarn::eBadZtxSequence;
    const resbuf* source = take(item, 72);
    const resbuf* file = source ? take(item, 3) : nullptr;
    if (!file)
        return Tarn::eBadZtxSequence;
    data.map.setSource(static_cast<std::uint32_t>(source->resval.rint));
    if (file->resval.rstring && file->resval.rstring[0] != 0)
        data.map.setSourceFileName(file->resval.rstring);
    double blend = 0.0;
    if (!takeReal(item, 42, blend))
        return Tarn::eBadZtxSequence;
    data.map.setBlendFactor(blend);
    // The mapper is filled aside and handed over at the end, so a fault among its items leaves the
    // mapper in data.map alone, while source and blend factor are already set.
    KoGiMapper mapper;
    if (!(taken = take(item, 73)))
        return Tarn::eBadZtxSequence;
    mapper.setProjection(static_cast<std::uint32_t>(taken->resval.rint));
    if (!(taken = take(item, 75)))
        return Tarn::eBadZtxSequence;
    mapper.setAutoTransform(static_cast<std::uint32_t>(taken->resval.rint));
    KoGeMatrix3d transform;
    // Sixteen items with code 43, row by row: the sixth one goes to entry[1][1].
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (!takeReal(item, 43, transform.entry[row][column]))
                return Tarn::eBadZtxSequence;
    mapper.setTransform(transform);
    if (!(taken = take(item, 270)))
        return Tarn::eBadZtxSequence;
    mapper.setUTiling(static_cast<std::uint32_t>(taken->resval.rint));
    if (!(taken = take(item, 271)))
        return Tarn::eBadZtxSequence;
    mapper.setVTiling(static_cast<std::uint32_t>(taken->resval.rint));
    data.map.setMapper(mapper);
    return Tarn::eOk;
}

} // namespace kodb
