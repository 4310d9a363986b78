#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/variant.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <memory>

/// A colour of a material: a method, a factor and a packed colour. Values: copies copy.
class KODB_API KoGiMaterialColor : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiMaterialColor);

public:
    using Method = std::uint32_t;
    /// The method under which the drawing files keep the colour value.
    static constexpr Method kOverride = 1;
    static const KoGiMaterialColor kNull;

    /// Method 0, factor 1, a true-colour black.
    KoGiMaterialColor();
    KoGiMaterialColor(const KoGiMaterialColor& other);
    KoGiMaterialColor& operator=(const KoGiMaterialColor& other);
    ~KoGiMaterialColor() override;
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;

    virtual void set(const KoGiMaterialColor& other);
    virtual void setMethod(Method method);
    virtual void setFactor(double factor);
    virtual void setColor(const KoCmEntityColor& color);
    virtual Method method() const;
    virtual double factor() const;
    virtual const KoCmEntityColor& color() const;
    /// Factors within 1e-6 count as equal.
    bool operator==(const KoGiMaterialColor& other) const;
    bool operator!=(const KoGiMaterialColor& other) const { return !(*this == other); }

private:
    Method mMethod = 0;
    double mFactor = 1.0;
    KoCmEntityColor mColor;
};

/// How a texture is projected and tiled onto a surface.
class KODB_API KoGiMapper : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiMapper);

public:
    using Projection = std::uint32_t;
    using Tiling = std::uint32_t;
    using AutoTransform = std::uint32_t;
    static const KoGiMapper kIdentity;

    /// Projection 2, tiling 1 in both directions, automatic transform 1, the identity matrix.
    KoGiMapper();
    KoGiMapper(const KoGiMapper& other);
    KoGiMapper& operator=(const KoGiMapper& other);
    ~KoGiMapper() override;
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;

    virtual void set(const KoGiMapper& other);
    virtual void setProjection(Projection projection);
    /// Both directions.
    virtual void setTiling(Tiling tiling);
    virtual void setAutoTransform(AutoTransform autoTransform);
    virtual void setTransform(const KoGeMatrix3d& transform);
    virtual Projection projection() const;
    /// The u tiling.
    virtual Tiling tiling() const;
    virtual AutoTransform autoTransform() const;
    virtual const KoGeMatrix3d& transform() const;
    void setUTiling(Tiling tiling) { mUTiling = tiling; }
    void setVTiling(Tiling tiling) { mVTiling = tiling; }
    Tiling uTiling() const { return mUTiling; }
    Tiling vTiling() const { return mVTiling; }
    bool operator==(const KoGiMapper& other) const;
    bool operator!=(const KoGiMapper& other) const { return !(*this == other); }

private:
    Projection mProjection = 2;
    Tiling mUTiling = 1;
    Tiling mVTiling = 1;
    AutoTransform mAutoTransform = 1;
    KoGeMatrix3d mTransform;
};

/// What a material map shows. A map owns a private clone of its texture.
class KODB_API KoGiMaterialTexture : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiMaterialTexture);

public:
    ~KoGiMaterialTexture() override;
    /// The base rule: equal when of the same class.
    virtual bool operator==(const KoGiMaterialTexture& other) const;
};

class KODB_API KoGiImageTexture : public KoGiMaterialTexture
{
    KORX_DECLARE_MEMBERS(KoGiImageTexture);
};

/// A texture read from an image file; file names compare without regard to case.
class KODB_API KoGiImageFileTexture : public KoGiImageTexture
{
    KORX_DECLARE_MEMBERS(KoGiImageFileTexture);

public:
    KoGiImageFileTexture() = default;
    KoGiImageFileTexture(const KoGiImageFileTexture& other);
    KoGiImageFileTexture& operator=(const KoGiImageFileTexture& other);
    /// eInvalidInput for another class.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    bool operator==(const KoGiMaterialTexture& other) const override;

    virtual void setSourceFileName(const KoString& fileName);
    virtual const KoString& sourceFileName() const;

private:
    KoString mFileName;
};

class KODB_API KoGiProceduralTexture : public KoGiMaterialTexture
{
    KORX_DECLARE_MEMBERS(KoGiProceduralTexture);
};

/// A wood grain of two colours.
class KODB_API KoGiWoodTexture : public KoGiProceduralTexture
{
    KORX_DECLARE_MEMBERS(KoGiWoodTexture);

public:
    KoGiWoodTexture() = default;
    KoGiWoodTexture(const KoGiWoodTexture& other);
    KoGiWoodTexture& operator=(const KoGiWoodTexture& other);
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    bool operator==(const KoGiMaterialTexture& other) const override;

    virtual void setColor1(const KoGiMaterialColor& color) { mColor1 = color; }
    virtual const KoGiMaterialColor& color1() const { return mColor1; }
    virtual void setColor2(const KoGiMaterialColor& color) { mColor2 = color; }
    virtual const KoGiMaterialColor& color2() const { return mColor2; }
    virtual void setRadialNoise(double noise) { mRadialNoise = noise; }
    virtual double radialNoise() const { return mRadialNoise; }
    virtual void setAxialNoise(double noise) { mAxialNoise = noise; }
    virtual double axialNoise() const { return mAxialNoise; }
    virtual void setGrainThickness(double thickness) { mGrainThickness = thickness; }
    virtual double grainThickness() const { return mGrainThickness; }

private:
    KoGiMaterialColor mColor1;
    KoGiMaterialColor mColor2;
    double mRadialNoise = 1.0;
    double mAxialNoise = 1.0;
    double mGrainThickness = 7.0;
};

/// Veins of one colour in a stone of another.
class KODB_API KoGiMarbleTexture : public KoGiProceduralTexture
{
    KORX_DECLARE_MEMBERS(KoGiMarbleTexture);

public:
    KoGiMarbleTexture() = default;
    KoGiMarbleTexture(const KoGiMarbleTexture& other);
    KoGiMarbleTexture& operator=(const KoGiMarbleTexture& other);
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    bool operator==(const KoGiMaterialTexture& other) const override;

    virtual void setStoneColor(const KoGiMaterialColor& color) { mStoneColor = color; }
    virtual const KoGiMaterialColor& stoneColor() const { return mStoneColor; }
    virtual void setVeinColor(const KoGiMaterialColor& color) { mVeinColor = color; }
    virtual const KoGiMaterialColor& veinColor() const { return mVeinColor; }
    virtual void setVeinSpacing(double spacing) { mVeinSpacing = spacing; }
    virtual double veinSpacing() const { return mVeinSpacing; }
    virtual void setVeinWidth(double width) { mVeinWidth = width; }
    virtual double veinWidth() const { return mVeinWidth; }

private:
    KoGiMaterialColor mStoneColor;
    KoGiMaterialColor mVeinColor;
    double mVeinSpacing = 70.0;
    double mVeinWidth = 0.025;
};

/// A procedural texture whose whole description is one variant, a table of named values as deep as it needs.
class KODB_API KoGiGenericTexture : public KoGiProceduralTexture
{
    KORX_DECLARE_MEMBERS(KoGiGenericTexture);

public:
    KoGiGenericTexture() = default;
    KoGiGenericTexture(const KoGiGenericTexture& other);
    KoGiGenericTexture& operator=(const KoGiGenericTexture& other);
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    bool operator==(const KoGiMaterialTexture& other) const override;

    void setDefinition(const KoGiVariant& definition) { mDefinition = definition; }
    KoGiVariant definition() const { return mDefinition; }
    /// The held variant itself, for changes in place.
    void definition(KoGiVariant*& held) { held = &mDefinition; }

private:
    KoGiVariant mDefinition;
};

/// A texture with its source, blend factor, filter and mapper. Source 0 is no texture, 1 an image file, 2 a
/// procedural texture; setting a texture derives the source from its class.
class KODB_API KoGiMaterialMap : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiMaterialMap);

public:
    using Source = std::uint32_t;
    using Filter = std::uint32_t;
    static constexpr Source kNoTexture = 0;
    static constexpr Source kFile = 1;
    static constexpr Source kProcedural = 2;
    static const KoGiMaterialMap kNull;

    /// Source 1 without a texture, blend 1, the identity mapper, filter 0.
    KoGiMaterialMap();
    /// A copy of a map without a texture has source 0.
    KoGiMaterialMap(const KoGiMaterialMap& other);
    KoGiMaterialMap& operator=(const KoGiMaterialMap& other);
    ~KoGiMaterialMap() override;
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;

    virtual void set(const KoGiMaterialMap& other);
    /// A change of source, or source 0, drops the texture.
    virtual void setSource(Source source);
    /// An image-file texture of that name.
    virtual void setSourceFileName(const KoString& fileName);
    /// A private clone of the texture; null leaves none. A texture of an unknown class leaves source 0.
    virtual void setTexture(const KoGiMaterialTexture* texture);
    virtual void setBlendFactor(double factor);
    virtual void setMapper(const KoGiMapper& mapper);
    virtual Source source() const;
    /// The file name of an image-file texture, else empty.
    virtual KoString sourceFileName() const;
    virtual const KoGiMaterialTexture* texture() const;
    virtual double blendFactor() const;
    virtual const KoGiMapper& mapper() const;
    KoGiMapper& mapper() { return mMapper; }
    Tarn::ErrorStatus setFilter(Filter filter);
    Filter filter() const;
    bool operator==(const KoGiMaterialMap& other) const;
    bool operator!=(const KoGiMaterialMap& other) const { return !(*this == other); }

private:
    Source mSource = kFile;
    double mBlendFactor = 1.0;
    KoGiMapper mMapper;
    std::unique_ptr<KoGiMaterialTexture> mTexture;
    Filter mFilter = 0;
};
