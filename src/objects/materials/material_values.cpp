/*
 * Implements the values that describe how a material looks: a colour, a mapper, several textures,
 * and the map that ties one texture to a mapper, a blend factor and a filter. For the colour, the
 * mapper and the map, the copy constructor, operator= and copyFrom all end in set(). The textures
 * copy their fields in operator= instead, and their copyFrom goes through a stricter class check.
 * A map owns its own clone of a texture, and setTexture derives the map's source from the class of
 * that clone.
 */
#include <kodb/objects/materials/material_traits.h>
#include <kodb/objects/materials/material_values.h>

#include <kodb/runtime/classes/rx_registration.h>

#include <cmath>

// The second argument names the parent class, and the cast(), isA() and desc() calls below depend
// on these links. A wood texture, for example, is recognised by setTexture as procedural through
// its parent KoGiProceduralTexture.
KORX_NO_CONS_DEFINE_MEMBERS(KoGiMaterialTraits, KoGiNonEntityTraits)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiMaterialTraits2, KoGiMaterialTraits)
KORX_CONS_DEFINE_MEMBERS(KoGiMaterialColor, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoGiMapper, KoRxObject)
KORX_CONS_DEFINE_MEMBERS(KoGiMaterialMap, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiMaterialTexture, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiImageTexture, KoGiMaterialTexture)
KORX_CONS_DEFINE_MEMBERS(KoGiImageFileTexture, KoGiImageTexture)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiProceduralTexture, KoGiMaterialTexture)
KORX_CONS_DEFINE_MEMBERS(KoGiWoodTexture, KoGiProceduralTexture)
KORX_CONS_DEFINE_MEMBERS(KoGiMarbleTexture, KoGiProceduralTexture)
KORX_CONS_DEFINE_MEMBERS(KoGiGenericTexture, KoGiProceduralTexture)

const KoGiMaterialColor KoGiMaterialColor::kNull;
const KoGiMapper KoGiMapper::kIdentity;
const KoGiMaterialMap KoGiMaterialMap::kNull;

namespace {

// Factors, blends and texture parameters are compared with this much slack.
bool near(double a, double b)
{
    // The bound is strict and absolute, whatever the size of the values: 0.5 and 0.5000005 match,
    // 0.5 and 0.50001 do not. A NaN matches nothing, itself included.
    return std::fabs(a - b) < 1e-6;
}

// A copy from a value of the class or of one derived from it.
template <class Value>
Tarn::ErrorStatus copyValue(Value& to, const KoRxObject* from)
{
    // A source of a derived class passes, but only its Value part is copied. On a failed cast the
    // target keeps its old contents.
    const Value* source = Value::cast(from);
    if (!source)
        return Tarn::eInvalidInput;
    to = *source;
    return Tarn::eOk;
}

// A copy from a texture of the very same class: textures of other classes hold other parameters.
template <class Texture>
Tarn::ErrorStatus copyTexture(Texture& to, const KoRxObject* from)
{
    // Null is ruled out before isA() is called on the source. A marble texture offered to a wood
    // texture gives eInvalidInput and leaves the wood texture unchanged.
    if (!from || from->isA() != Texture::desc())
        return Tarn::eInvalidInput;
    // The exact class match above is what permits a static_cast here.
    to = *static_cast<const Texture*>(from);
    return Tarn::eOk;
}

} // namespace

KoGiMaterialColor::KoGiMaterialColor() : mColor(0, 0, 0) {}

KoGiMaterialColor::KoGiMaterialColor(const KoGiMaterialColor& other) : KoRxObject(), mColor(0, 0, 0)
{
    set(other);
}

KoGiMaterialColor& KoGiMaterialColor::operator=(const KoGiMaterialColor& other)
{
    if (this != &other)
        set(other);
    return *this;
}

KoGiMaterialColor::~KoGiMaterialColor() = default;

Tarn::ErrorStatus KoGiMaterialColor::copyFrom(const KoRxObject* other)
{
    return copyValue(*this, other);
}

void KoGiMaterialColor::set(const KoGiMaterialColor& other)
{
    // A field added to the class must be added here and in operator==, since every way of copying
    // a colour relies on this list.
    setMethod(other.method());
    setFactor(other.factor());
    setColor(other.color());
}
void KoGiMaterialColor::setMethod(Method method)
{
    mMethod = method;
}
void KoGiMaterialColor::setFactor(double factor)
{
    mFactor = factor;
}
void KoGiMaterialColor::setColor(const KoCmEntityColor& color)
{
    mColor = color;
}
KoGiMaterialColor::Method KoGiMaterialColor::method() const
{
    return mMethod;
}
double KoGiMaterialColor::factor() const
{
    return mFactor;
}
const KoCmEntityColor& KoGiMaterialColor::color() const
{
    return mColor;
}

bool KoGiMaterialColor::operator==(const KoGiMaterialColor& other) const
{
    // The method and the colour must match exactly; only the factor has slack. The factor counts
    // whatever the method is.
    return this == &other ||
           (mMethod == other.mMethod && near(mFactor, other.mFactor) && mColor.color() == other.mColor.color());
}

KoGiMapper::KoGiMapper() = default;

KoGiMapper::KoGiMapper(const KoGiMapper& other) : KoRxObject()
{
    set(other);
}

KoGiMapper& KoGiMapper::operator=(const KoGiMapper& other)
{
    if (this != &other)
        set(other);
    return *this;
}

KoGiMapper::~KoGiMapper() = default;

Tarn::ErrorStatus KoGiMapper::copyFrom(const KoRxObject* other)
{
    return copyValue(*this, other);
}

void KoGiMapper::set(const KoGiMapper& other)
{
    setProjection(other.projection());
    // The tilings are copied field by field because setTiling writes one value to both directions
    // and tiling() reports only U. Going through those two would replace a differing V tiling with
    // the U one.
    mUTiling = other.mUTiling;
    mVTiling = other.mVTiling;
    setAutoTransform(other.autoTransform());
    setTransform(other.transform());
}
void KoGiMapper::setProjection(Projection projection)
{
    mProjection = projection;
}
void KoGiMapper::setTiling(Tiling tiling)
{
    mUTiling = tiling;
    mVTiling = tiling;
}
void KoGiMapper::setAutoTransform(AutoTransform autoTransform)
{
    mAutoTransform = autoTransform;
}
void KoGiMapper::setTransform(const KoGeMatrix3d& transform)
{
    mTransform = transform;
}
KoGiMapper::Projection KoGiMapper::projection() const
{
    return mProjection;
}
KoGiMapper::Tiling KoGiMapper::tiling() const
{
    // Only the U tiling is reported, which stands for both directions just as long as they were
    // set together through setTiling.
    return mUTiling;
}
KoGiMapper::AutoTransform KoGiMapper::autoTransform() const
{
    return mAutoTransform;
}
const KoGeMatrix3d& KoGiMapper::transform() const
{
    return mTransform;
}

bool KoGiMapper::operator==(const KoGiMapper& other) const
{
    // Both tilings are compared, so two mappers with equal tiling() can still differ in V. The
    // transform is left to the matrix's own comparison, not to near().
    return this == &other ||
           (mProjection == other.mProjection && mUTiling == other.mUTiling && mVTiling == other.mVTiling &&
            mAutoTransform == other.mAutoTransform && mTransform == other.mTransform);
}

KoGiMaterialTexture::~KoGiMaterialTexture() = default;

bool KoGiMaterialTexture::operator==(const KoGiMaterialTexture& other) const
{
    // At this level being of the same class is enough. A texture class with parameters has to
    // compare them in its own operator==, as the ones below do.
    return this == &other || isA() == other.isA();
}

KoGiImageFileTexture::KoGiImageFileTexture(const KoGiImageFileTexture& other)
    : KoGiImageTexture(), mFileName(other.mFileName)
{}

KoGiImageFileTexture& KoGiImageFileTexture::operator=(const KoGiImageFileTexture& other)
{
    mFileName = other.mFileName;
    return *this;
}

Tarn::ErrorStatus KoGiImageFileTexture::copyFrom(const KoRxObject* other)
{
    return copyTexture(*this, other);
}

bool KoGiImageFileTexture::operator==(const KoGiMaterialTexture& other) const
{
    if (this == &other)
        return true;
    const KoGiImageFileTexture* image = cast(&other);
    // File names match without regard to case, so "Brick.png" equals "BRICK.PNG". A texture that
    // is not an image file fails the cast and compares unequal.
    return image && mFileName.compareNoCase(image->mFileName) == 0;
}

void KoGiImageFileTexture::setSourceFileName(const KoString& fileName)
{
    mFileName = fileName;
}

const KoString& KoGiImageFileTexture::sourceFileName() const
{
    return mFileName;
}

// The fields first take their defaults and are then assigned, so operator= holds the only list of
// fields to copy.
KoGiWoodTexture::KoGiWoodTexture(const KoGiWoodTexture& other) : KoGiProceduralTexture()
{
    *this = other;
}

KoGiWoodTexture& KoGiWoodTexture::operator=(const KoGiWoodTexture& other)
{
    if (this != &other) {
        mColor1 = other.mColor1;
        mColor2 = other.mColor2;
        mRadialNoise = other.mRadialNoise;
        mAxialNoise = other.mAxialNoise;
        mGrainThickness = other.mGrainThickness;
    }
    return *this;
}

Tarn::ErrorStatus KoGiWoodTexture::copyFrom(const KoRxObject* other)
{
    return copyTexture(*this, other);
}

bool KoGiWoodTexture::operator==(const KoGiMaterialTexture& other) const
{
    if (this == &other)
        return true;
    // The class is checked before the static_cast below, which does no check of its own.
    if (other.isA() != desc())
        return false;
    const auto& wood = static_cast<const KoGiWoodTexture&>(other);
    // The colours use their own comparison, which already gives slack to their factors; the three
    // plain numbers need near() here.
    return mColor1 == wood.mColor1 && mColor2 == wood.mColor2 && near(mRadialNoise, wood.mRadialNoise) &&
           near(mAxialNoise, wood.mAxialNoise) && near(mGrainThickness, wood.mGrainThickness);
}

KoGiMarbleTexture::KoGiMarbleTexture(const KoGiMarbleTexture& other) : KoGiProceduralTexture()
{
    *this = other;
}

KoGiMarbleTexture& KoGiMarbleTexture::operator=(const KoGiMarbleTexture& other)
{
    if (this != &other) {
        mStoneColor = other.mStoneColor;
        mVeinColor = other.mVeinColor;
        mVeinSpacing = other.mVeinSpacing;
        mVeinWidth = other.mVeinWidth;
    }
    return *this;
}

Tarn::ErrorStatus KoGiMarbleTexture::copyFrom(const KoRxObject* other)
{
    return copyTexture(*this, other);
}

bool KoGiMarbleTexture::operator==(const KoGiMaterialTexture& other) const
{
    if (this == &other)
        return true;
    if (other.isA() != desc())
        return false;
    const auto& marble = static_cast<const KoGiMarbleTexture&>(other);
    // A new marble parameter belongs both here and in operator=, or copies lose it or differing
    // textures compare equal.
    return mStoneColor == marble.mStoneColor && mVeinColor == marble.mVeinColor &&
           near(mVeinSpacing, marble.mVeinSpacing) && near(mVeinWidth, marble.mVeinWidth);
}

KoGiGenericTexture::KoGiGenericTexture(const KoGiGenericTexture& other) : KoGiProceduralTexture()
{
    *this = other;
}

KoGiGenericTexture& KoGiGenericTexture::operator=(const KoGiGenericTexture& other)
{
    if (this != &other)
        mDefinition = other.mDefinition;
    return *this;
}

Tarn::ErrorStatus KoGiGenericTexture::copyFrom(const KoRxObject* other)
{
    return copyTexture(*this, other);
}

bool KoGiGenericTexture::operator==(const KoGiMaterialTexture& other) const
{
    if (this == &other)
        return true;
    if (other.isA() != desc())
        return false;
    return mDefinition == static_cast<const KoGiGenericTexture&>(other).mDefinition;
}

KoGiMaterialMap::KoGiMaterialMap() = default;

KoGiMaterialMap::KoGiMaterialMap(const KoGiMaterialMap& other) : KoRxObject()
{
    set(other);
}

KoGiMaterialMap& KoGiMaterialMap::operator=(const KoGiMaterialMap& other)
{
    if (this != &other)
        set(other);
    return *this;
}

KoGiMaterialMap::~KoGiMaterialMap() = default;

Tarn::ErrorStatus KoGiMaterialMap::copyFrom(const KoRxObject* other)
{
    return copyValue(*this, other);
}

void KoGiMaterialMap::set(const KoGiMaterialMap& other)
{
    // The source goes first because setTexture then sets it anew from the cloned texture. In the
    // reverse order, the source would be applied on top of a finished texture and could drop it.
    setSource(other.source());
    setTexture(other.texture());
    setBlendFactor(other.blendFactor());
    setMapper(other.mapper());
    (void)setFilter(other.filter());
}

void KoGiMaterialMap::setSource(Source source)
{
    // A held texture survives only if the source stays the same. Switching a map from kProcedural
    // to kFile drops its wood texture and leaves it without one until setTexture or
    // setSourceFileName is called.
    if (mTexture && (source == kNoTexture || source != mSource))
        mTexture.reset();
    mSource = source;
}

void KoGiMaterialMap::setSourceFileName(const KoString& fileName)
{
    KoGiImageFileTexture texture;
    texture.setSourceFileName(fileName);
    // The local texture can go out of scope after this call because setTexture stores a clone of
    // it. The call also sets the source to kFile.
    setTexture(&texture);
}

void KoGiMaterialMap::setTexture(const KoGiMaterialTexture* texture)
{
    // Cloned before the held texture goes, so that a map given its own texture back keeps a copy of it.
    std::unique_ptr<KoRxObject> made(texture ? texture->clone() : nullptr);
    // The map is emptied before the clone is examined, so each early return below leaves it with
    // kNoTexture and no texture. That covers a null argument as well as a texture that is neither
    // an image file nor procedural.
    mSource = kNoTexture;
    mTexture.reset();
    if (!made)
        return;
    KoGiMaterialTexture* clone = KoGiMaterialTexture::cast(made.get());
    if (!clone)
        return;
    if (KoGiImageFileTexture::cast(clone))
        mSource = kFile;
    else if (KoGiProceduralTexture::cast(clone))
        mSource = kProcedural;
    else
        return;
    (void)made.release();
    // Until the release just above, the temporary pointer owns the clone and destroys it on an
    // early return. Releasing it first leaves the map as the single owner.
    mTexture.reset(clone);
}

void KoGiMaterialMap::setBlendFactor(double factor)
{
    mBlendFactor = factor;
}

void KoGiMaterialMap::setMapper(const KoGiMapper& mapper)
{
    // mapper() hands out a reference to this very field, so a caller may pass it straight back;
    // there is nothing to copy then.
    if (&mapper != &mMapper)
        mMapper.set(mapper);
}

KoGiMaterialMap::Source KoGiMaterialMap::source() const
{
    return mSource;
}

KoString KoGiMaterialMap::sourceFileName() const
{
    const KoGiImageFileTexture* image = KoGiImageFileTexture::cast(mTexture.get());
    // The name is returned by value because a map with no image file texture has no stored name to
    // refer to and gives an empty string.
    return image ? image->sourceFileName() : KoString();
}

const KoGiMaterialTexture* KoGiMaterialMap::texture() const
{
    // The map keeps ownership. The pointer is valid only until the texture is replaced or dropped,
    // which setTexture does even when given the same texture again.
    return mTexture.get();
}

double KoGiMaterialMap::blendFactor() const
{
    return mBlendFactor;
}

const KoGiMapper& KoGiMaterialMap::mapper() const
{
    return mMapper;
}

Tarn::ErrorStatus KoGiMaterialMap::setFilter(Filter filter)
{
    // The filter is stored unchecked and the status is always eOk, which is why set() can ignore
    // it.
    mFilter = filter;
    return Tarn::eOk;
}

KoGiMaterialMap::Filter KoGiMaterialMap::filter() const
{
    return mFilter;
}

bool KoGiMaterialMap::operator==(const KoGiMaterialMap& other) const
{
    if (this == &other)
        return true;
    if (mSource != other.mSource || !near(mBlendFactor, other.mBlendFactor) || mMapper != other.mMapper ||
        mFilter != other.mFilter)
        return false;
    // Two maps without a texture are equal here, and a map with one never equals a map without.
    // Past this test both pointers can be dereferenced.
    if (!mTexture || !other.mTexture)
        return !mTexture && !other.mTexture;
    return *mTexture == *other.mTexture;
}
