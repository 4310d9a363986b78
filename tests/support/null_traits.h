#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/graphics/interface/traits.h>

#include <cstdint>

namespace kodb::test {

/// Sub-entity traits that keep nothing, over any traits interface, for tests of what a drawable hands to the
/// operations of its own kind.
template <typename Traits>
class NullTraits : public Traits
{
public:
    void setColor(std::uint16_t) override {}
    void setTrueColor(const KoCmEntityColor&) override {}
    void setLayer(KoDbObjectId) override {}
    void setLineType(KoDbObjectId) override {}
    void setSelectionMarker(std::int64_t) override {}
    void setFillType(KoGiFillType) override {}
    void setLineWeight(std::int32_t) override {}
    void setLineTypeScale(double) override {}
    void setThickness(double) override {}
    std::uint16_t color() const override { return 0; }
    KoCmEntityColor trueColor() const override { return {}; }
    KoDbObjectId layerId() const override { return {}; }
    KoDbObjectId lineTypeId() const override { return {}; }
    KoGiFillType fillType() const override { return {}; }
    std::int32_t lineWeight() const override { return 0; }
    double lineTypeScale() const override { return 1.0; }
    double thickness() const override { return 0.0; }
};

} // namespace kodb::test
