/*
 * Holds the values of a visual style in three parts (face, edge and display) and fills them with
 * the presets for each style type. The face and edge parts each own a heap record, while the
 * display part keeps its values in itself; copies are made value by value through the setters.
 * Several setters store a value and also switch a modifier bit or the colour mode, so the order of
 * calls matters when a part is copied or a preset is built. A preset first resets all three parts
 * to their defaults and then changes what differs, so what a case does not mention is the default.
 */
#include <kodb/objects/visual_styles/visual_style_traits.h>
#include <kodb/objects/visual_styles/visual_style_values.h>

#include <kodb/foundation/colors/color.h>
#include <kodb/runtime/classes/rx_registration.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoGiFaceStyle, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiEdgeStyle, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiDisplayStyle, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiVisualStyle, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoGiVisualStyleTraits, KoGiDrawableTraits)

namespace {

// The status of setColorIndex is dropped, so an index it refuses leaves whatever colour the
// default constructor and that call produce.
KoCmColor indexColor(std::uint16_t index)
{
    KoCmColor color;
    (void)color.setColorIndex(index);
    return color;
}

// A colour whose method is kNone; the presets use it to say that an edge carries no colour of its
// own.
KoCmColor noColor()
{
    KoCmColor color;
    (void)color.setColorMethod(KoCmEntityColor::kNone);
    return color;
}

KoCmColor trueColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    KoCmColor color;
    (void)color.setRGB(red, green, blue);
    return color;
}

// The flag setters of the three parts share one rule: switching on the flag 0 empties the set.
void applyFlag(std::uint32_t& bits, std::uint32_t flag, bool on)
{
    // With bits 5 and flag 4, off gives 1 and on gives 5. Switching off the flag 0 changes
    // nothing, because ~0 keeps every bit.
    if (!on)
        bits &= ~flag;
    else if (flag == 0)
        bits = 0;
    else
        bits |= flag;
}

bool flagSet(std::uint32_t bits, std::uint32_t flag)
{
    // Mirrors applyFlag: the flag 0 counts as set when no bit is. A flag of several bits counts as
    // set as soon as one of them is, so bits 1 with flag 3 give true.
    return flag == 0 ? bits == 0 : (bits & flag) != 0;
}

// Unlike applyFlag, the flag 0 has no special meaning here: enabling it leaves the other modifiers
// alone. The setters that pair a value with a modifier bit go through this.
void applyModifier(std::uint32_t& bits, std::uint32_t flag, bool enable)
{
    if (enable)
        bits |= flag;
    else
        bits &= ~flag;
}

} // namespace

// The defaults here are also the starting point of each preset, so changing one changes every
// style type that does not set that value itself.
struct KoGiFaceStyle::Record
{
    LightingModel lightingModel = 2;
    LightingQuality lightingQuality = 2;
    FaceColorMode faceColorMode = 0;
    std::uint32_t faceModifiers = 0;
    // Opacity and specular amount hold usable numbers although faceModifiers starts at 0; the bits
    // kOpacity and kSpecular are switched separately.
    double opacityLevel = 0.6;
    double specularAmount = 30.0;
    KoCmColor monoColor = trueColor(255, 255, 255);
};

KoGiFaceStyle::KoGiFaceStyle() : mRecord(std::make_unique<Record>()) {}

// The new object gets a record of its own before set writes into it, so the two styles share no
// state afterwards.
KoGiFaceStyle::KoGiFaceStyle(const KoGiFaceStyle& other) : KoRxObject(), mRecord(std::make_unique<Record>())
{
    set(other);
}

KoGiFaceStyle& KoGiFaceStyle::operator=(const KoGiFaceStyle& other)
{
    // The test is more than a shortcut: set on the object itself would clear the modifiers and
    // leave kMono before it reads them back from the same record.
    if (this != &other)
        set(other);
    return *this;
}

// Defaulted here, where Record is a complete type, because deleting the owned record needs its
// full definition.
KoGiFaceStyle::~KoGiFaceStyle() = default;

// Copies through the setters, and the order counts: those taking an enable argument disturb the
// modifiers or the colour mode, which are therefore written after them.
void KoGiFaceStyle::set(const KoGiFaceStyle& source)
{
    setLightingModel(source.lightingModel());
    setLightingQuality(source.lightingQuality());
    // Passing false turns a current kMono into kObjectColor, so the source's colour mode has to be
    // set after this line.
    setMonoColor(source.monoColor(), false);
    setFaceColorMode(source.faceColorMode());
    setOpacityLevel(source.opacityLevel(), false);
    setSpecularAmount(source.specularAmount(), false);
    // Last, because the two calls above cleared kOpacity and kSpecular; this puts the source's
    // whole set of bits back.
    setFaceModifiers(source.faceModifiers());
}

// Reals are compared exactly, without a tolerance, so 0.6 and a value that differs in its last bit
// make two unequal styles.
bool KoGiFaceStyle::operator==(const KoGiFaceStyle& other) const
{
    if (this == &other)
        return true;
    const Record& a = *mRecord;
    const Record& b = *other.mRecord;
    return a.lightingModel == b.lightingModel && a.lightingQuality == b.lightingQuality &&
           a.faceColorMode == b.faceColorMode && a.faceModifiers == b.faceModifiers &&
           a.opacityLevel == b.opacityLevel && a.specularAmount == b.specularAmount && a.monoColor == b.monoColor;
}

void KoGiFaceStyle::setLightingModel(LightingModel model)
{
    mRecord->lightingModel = model;
}
KoGiFaceStyle::LightingModel KoGiFaceStyle::lightingModel() const
{
    return mRecord->lightingModel;
}
void KoGiFaceStyle::setLightingQuality(LightingQuality quality)
{
    mRecord->lightingQuality = quality;
}
KoGiFaceStyle::LightingQuality KoGiFaceStyle::lightingQuality() const
{
    return mRecord->lightingQuality;
}
void KoGiFaceStyle::setFaceColorMode(FaceColorMode mode)
{
    mRecord->faceColorMode = mode;
}
KoGiFaceStyle::FaceColorMode KoGiFaceStyle::faceColorMode() const
{
    return mRecord->faceColorMode;
}
// Replaces the whole set, including the bits that setOpacityLevel and setSpecularAmount switched
// before.
void KoGiFaceStyle::setFaceModifiers(std::uint32_t modifiers)
{
    mRecord->faceModifiers = modifiers;
}
void KoGiFaceStyle::setFaceModifierFlag(FaceModifier flag, bool on)
{
    applyFlag(mRecord->faceModifiers, flag, on);
}
std::uint32_t KoGiFaceStyle::faceModifiers() const
{
    return mRecord->faceModifiers;
}
bool KoGiFaceStyle::isFaceModifierFlagSet(FaceModifier flag) const
{
    return flagSet(mRecord->faceModifiers, flag);
}
// The level is stored even when enable is false, so a disabled opacity survives and can be
// switched on later through kOpacity. The number is not checked against a range.
void KoGiFaceStyle::setOpacityLevel(double level, bool enable)
{
    mRecord->opacityLevel = level;
    applyModifier(mRecord->faceModifiers, kOpacity, enable);
}
double KoGiFaceStyle::opacityLevel() const
{
    return mRecord->opacityLevel;
}
void KoGiFaceStyle::setSpecularAmount(double amount, bool enable)
{
    mRecord->specularAmount = amount;
    applyModifier(mRecord->faceModifiers, kSpecular, enable);
}
double KoGiFaceStyle::specularAmount() const
{
    return mRecord->specularAmount;
}
// Enabling forces the mode to kMono. Disabling leaves kMono for kObjectColor but keeps any other
// mode, and the colour is stored in both cases.
void KoGiFaceStyle::setMonoColor(const KoCmColor& color, bool enable)
{
    if (enable)
        mRecord->faceColorMode = kMono;
    else if (mRecord->faceColorMode == kMono)
        mRecord->faceColorMode = kObjectColor;
    mRecord->monoColor = color;
}
// Writing through this reference changes the colour alone; the face colour mode stays as it is,
// unlike with setMonoColor.
KoCmColor& KoGiFaceStyle::monoColor()
{
    return mRecord->monoColor;
}
const KoCmColor& KoGiFaceStyle::monoColor() const
{
    return mRecord->monoColor;
}

// A fresh edge part has the style bit kObscured and the modifier kColor on. The presets below rely
// on this when they switch exactly these bits off to reach an empty set.
struct KoGiEdgeStyle::Record
{
    EdgeModel edgeModel = 1;
    std::uint32_t edgeStyles = kObscured;
    KoCmColor intersectionColor = indexColor(7);
    KoCmColor obscuredColor = noColor();
    Linetype obscuredLinetype = 1;
    Linetype intersectionLinetype = 1;
    double creaseAngle = 1.0;
    std::uint32_t edgeModifiers = kColor;
    KoCmColor edgeColor = indexColor(7);
    double opacityLevel = 1.0;
    int edgeWidth = 1;
    int overhangAmount = 6;
    JitterAmount jitterAmount = 2;
    KoCmColor silhouetteColor = indexColor(7);
    std::int16_t silhouetteWidth = 5;
    int haloGap = 0;
    std::uint16_t isolines = 0;
    bool hidePrecision = false;
    std::uint32_t edgeStyleApply = 0;
};

KoGiEdgeStyle::KoGiEdgeStyle() : mRecord(std::make_unique<Record>()) {}

KoGiEdgeStyle::KoGiEdgeStyle(const KoGiEdgeStyle& other) : KoRxObject(), mRecord(std::make_unique<Record>())
{
    set(other);
}

KoGiEdgeStyle& KoGiEdgeStyle::operator=(const KoGiEdgeStyle& other)
{
    // Keeps a self-assignment away from set, which would clear modifier bits before reading them
    // back from the same record.
    if (this != &other)
        set(other);
    return *this;
}

KoGiEdgeStyle::~KoGiEdgeStyle() = default;

// Copies through the setters. Those called with false each clear their modifier bit in this
// object, whatever the source holds.
void KoGiEdgeStyle::set(const KoGiEdgeStyle& source)
{
    setEdgeModel(source.edgeModel());
    setEdgeStyles(source.edgeStyles());
    setIntersectionColor(source.intersectionColor());
    setObscuredColor(source.obscuredColor());
    setObscuredLinetype(source.obscuredLinetype());
    setIntersectionLinetype(source.intersectionLinetype());
    setCreaseAngle(source.creaseAngle());
    setEdgeColor(source.edgeColor(), false);
    setEdgeWidth(source.edgeWidth(), false);
    setOpacityLevel(source.opacityLevel(), false);
    // The setter ignores negative amounts, but a source cannot hold one: the default is 6 and this
    // setter is the way in.
    setOverhangAmount(source.overhangAmount(), false);
    setJitterAmount(source.jitterAmount(), false);
    setSilhouetteColor(source.silhouetteColor());
    setSilhouetteWidth(source.silhouetteWidth());
    setHaloGap(source.haloGap(), false);
    setIsolines(source.isolines());
    setHidePrecision(source.hidePrecision());
    setEdgeStyleApply(source.edgeStyleApply());
    // Must stay last: it restores the bits for colour, width, opacity, overhang, jitter and halo
    // gap that the calls above cleared.
    setEdgeModifiers(source.edgeModifiers());
}

bool KoGiEdgeStyle::operator==(const KoGiEdgeStyle& other) const
{
    if (this == &other)
        return true;
    const Record& a = *mRecord;
    const Record& b = *other.mRecord;
    return a.edgeModel == b.edgeModel && a.edgeStyles == b.edgeStyles && a.intersectionColor == b.intersectionColor &&
           a.obscuredColor == b.obscuredColor && a.obscuredLinetype == b.obscuredLinetype &&
           a.intersectionLinetype == b.intersectionLinetype && a.creaseAngle == b.creaseAngle &&
           a.edgeModifiers == b.edgeModifiers && a.edgeColor == b.edgeColor && a.edgeWidth == b.edgeWidth &&
           a.overhangAmount == b.overhangAmount && a.jitterAmount == b.jitterAmount &&
           a.silhouetteColor == b.silhouetteColor && a.silhouetteWidth == b.silhouetteWidth && a.haloGap == b.haloGap &&
           a.isolines == b.isolines && a.hidePrecision == b.hidePrecision;
}

void KoGiEdgeStyle::setEdgeModel(EdgeModel model)
{
    mRecord->edgeModel = model;
}
KoGiEdgeStyle::EdgeModel KoGiEdgeStyle::edgeModel() const
{
    return mRecord->edgeModel;
}
// Replaces all style bits at once; use setEdgeStyleFlag to change one and keep the rest.
void KoGiEdgeStyle::setEdgeStyles(std::uint32_t styles)
{
    mRecord->edgeStyles = styles;
}
void KoGiEdgeStyle::setEdgeStyleFlag(EdgeStyle flag, bool on)
{
    applyFlag(mRecord->edgeStyles, flag, on);
}
std::uint32_t KoGiEdgeStyle::edgeStyles() const
{
    return mRecord->edgeStyles;
}
bool KoGiEdgeStyle::isEdgeStyleFlagSet(EdgeStyle flag) const
{
    return flagSet(mRecord->edgeStyles, flag);
}
void KoGiEdgeStyle::setIntersectionColor(const KoCmColor& color)
{
    mRecord->intersectionColor = color;
}
KoCmColor& KoGiEdgeStyle::intersectionColor()
{
    return mRecord->intersectionColor;
}
const KoCmColor& KoGiEdgeStyle::intersectionColor() const
{
    return mRecord->intersectionColor;
}
void KoGiEdgeStyle::setObscuredColor(const KoCmColor& color)
{
    mRecord->obscuredColor = color;
}
KoCmColor& KoGiEdgeStyle::obscuredColor()
{
    return mRecord->obscuredColor;
}
const KoCmColor& KoGiEdgeStyle::obscuredColor() const
{
    return mRecord->obscuredColor;
}
void KoGiEdgeStyle::setObscuredLinetype(Linetype linetype)
{
    mRecord->obscuredLinetype = linetype;
}
KoGiEdgeStyle::Linetype KoGiEdgeStyle::obscuredLinetype() const
{
    return mRecord->obscuredLinetype;
}
void KoGiEdgeStyle::setIntersectionLinetype(Linetype linetype)
{
    mRecord->intersectionLinetype = linetype;
}
KoGiEdgeStyle::Linetype KoGiEdgeStyle::intersectionLinetype() const
{
    return mRecord->intersectionLinetype;
}
void KoGiEdgeStyle::setCreaseAngle(double angle)
{
    mRecord->creaseAngle = angle;
}
double KoGiEdgeStyle::creaseAngle() const
{
    return mRecord->creaseAngle;
}
void KoGiEdgeStyle::setEdgeModifiers(std::uint32_t modifiers)
{
    mRecord->edgeModifiers = modifiers;
}
void KoGiEdgeStyle::setEdgeModifierFlag(EdgeModifier flag, bool on)
{
    applyFlag(mRecord->edgeModifiers, flag, on);
}
std::uint32_t KoGiEdgeStyle::edgeModifiers() const
{
    return mRecord->edgeModifiers;
}
bool KoGiEdgeStyle::isEdgeModifierFlagSet(EdgeModifier flag) const
{
    return flagSet(mRecord->edgeModifiers, flag);
}
// The enable argument decides the kColor bit each time, so passing false also switches off a
// colour that was enabled before.
void KoGiEdgeStyle::setEdgeColor(const KoCmColor& color, bool enable)
{
    applyModifier(mRecord->edgeModifiers, kColor, enable);
    mRecord->edgeColor = color;
}
// A colour changed through this reference leaves the kColor bit untouched; the wireframe and
// kColorChange presets depend on that.
KoCmColor& KoGiEdgeStyle::edgeColor()
{
    return mRecord->edgeColor;
}
const KoCmColor& KoGiEdgeStyle::edgeColor() const
{
    return mRecord->edgeColor;
}
void KoGiEdgeStyle::setOpacityLevel(double level, bool enable)
{
    applyModifier(mRecord->edgeModifiers, kOpacity, enable);
    mRecord->opacityLevel = level;
}
double KoGiEdgeStyle::opacityLevel() const
{
    return mRecord->opacityLevel;
}
void KoGiEdgeStyle::setEdgeWidth(int width, bool enable)
{
    applyModifier(mRecord->edgeModifiers, kWidth, enable);
    mRecord->edgeWidth = width;
}
int KoGiEdgeStyle::edgeWidth() const
{
    return mRecord->edgeWidth;
}
// The modifier is switched before the amount is checked. With 6 stored, a call with -1 and true
// turns kOverhang on and keeps the 6.
void KoGiEdgeStyle::setOverhangAmount(int amount, bool enable)
{
    applyModifier(mRecord->edgeModifiers, kOverhang, enable);
    if (amount >= 0)
        mRecord->overhangAmount = amount;
}
int KoGiEdgeStyle::overhangAmount() const
{
    return mRecord->overhangAmount;
}
void KoGiEdgeStyle::setJitterAmount(JitterAmount amount, bool enable)
{
    applyModifier(mRecord->edgeModifiers, kJitter, enable);
    mRecord->jitterAmount = amount;
}
KoGiEdgeStyle::JitterAmount KoGiEdgeStyle::jitterAmount() const
{
    return mRecord->jitterAmount;
}
void KoGiEdgeStyle::setSilhouetteColor(const KoCmColor& color)
{
    mRecord->silhouetteColor = color;
}
KoCmColor& KoGiEdgeStyle::silhouetteColor()
{
    return mRecord->silhouetteColor;
}
const KoCmColor& KoGiEdgeStyle::silhouetteColor() const
{
    return mRecord->silhouetteColor;
}
void KoGiEdgeStyle::setSilhouetteWidth(std::int16_t width)
{
    mRecord->silhouetteWidth = width;
}
std::int16_t KoGiEdgeStyle::silhouetteWidth() const
{
    return mRecord->silhouetteWidth;
}
// The gap is stored as given, negative numbers included, and remains readable while kHaloGap is
// off.
void KoGiEdgeStyle::setHaloGap(int gap, bool enable)
{
    applyModifier(mRecord->edgeModifiers, kHaloGap, enable);
    mRecord->haloGap = gap;
}
int KoGiEdgeStyle::haloGap() const
{
    return mRecord->haloGap;
}
void KoGiEdgeStyle::setIsolines(std::uint16_t isolines)
{
    mRecord->isolines = isolines;
}
std::uint16_t KoGiEdgeStyle::isolines() const
{
    return mRecord->isolines;
}
void KoGiEdgeStyle::setHidePrecision(bool hidePrecision)
{
    mRecord->hidePrecision = hidePrecision;
}
bool KoGiEdgeStyle::hidePrecision() const
{
    return mRecord->hidePrecision;
}
void KoGiEdgeStyle::setEdgeStyleApply(std::uint32_t apply)
{
    mRecord->edgeStyleApply = apply;
}
std::uint32_t KoGiEdgeStyle::edgeStyleApply() const
{
    return mRecord->edgeStyleApply;
}

KoGiDisplayStyle::KoGiDisplayStyle() = default;

// The members take their initial values first and are then overwritten by set, so a value added to
// this class must also be added to set and to the comparison.
KoGiDisplayStyle::KoGiDisplayStyle(const KoGiDisplayStyle& other) : KoRxObject()
{
    set(other);
}

KoGiDisplayStyle& KoGiDisplayStyle::operator=(const KoGiDisplayStyle& other)
{
    if (this != &other)
        set(other);
    return *this;
}

KoGiDisplayStyle::~KoGiDisplayStyle() = default;

// No setter here touches another value, so unlike in the face and edge parts the order is free.
void KoGiDisplayStyle::set(const KoGiDisplayStyle& source)
{
    setDisplaySettings(source.displaySettings());
    setBrightness(source.brightness());
    setShadowType(source.shadowType());
}

bool KoGiDisplayStyle::operator==(const KoGiDisplayStyle& other) const
{
    return this == &other ||
           (mSettings == other.mSettings && mBrightness == other.mBrightness && mShadowType == other.mShadowType);
}

void KoGiDisplayStyle::setDisplaySettings(std::uint32_t settings)
{
    mSettings = settings;
}
// Follows the shared flag rule: switching on 0 clears every setting, and switching on 4 and then 8
// adds 12 to what is already set.
void KoGiDisplayStyle::setDisplaySettingsFlag(std::uint32_t flag, bool on)
{
    applyFlag(mSettings, flag, on);
}
std::uint32_t KoGiDisplayStyle::displaySettings() const
{
    return mSettings;
}
bool KoGiDisplayStyle::isDisplaySettingsFlagSet(std::uint32_t flag) const
{
    return flagSet(mSettings, flag);
}
void KoGiDisplayStyle::setBrightness(double brightness)
{
    mBrightness = brightness;
}
double KoGiDisplayStyle::brightness() const
{
    return mBrightness;
}
void KoGiDisplayStyle::setShadowType(ShadowType type)
{
    mShadowType = type;
}
KoGiDisplayStyle::ShadowType KoGiDisplayStyle::shadowType() const
{
    return mShadowType;
}

KoGiVisualStyle::KoGiVisualStyle() = default;

// For kCustom the three parts simply keep the defaults of their own constructors.
KoGiVisualStyle::KoGiVisualStyle(Type type)
{
    configureForType(type);
}

KoGiVisualStyle::KoGiVisualStyle(const KoGiVisualStyle& other) : KoRxObject()
{
    *this = other;
}

// Each part copies its values into the storage it already has, so references obtained earlier from
// faceStyle or edgeStyle stay attached to this style.
KoGiVisualStyle& KoGiVisualStyle::operator=(const KoGiVisualStyle& other)
{
    if (this != &other) {
        mFace = other.mFace;
        mEdge = other.mEdge;
        mDisplay = other.mDisplay;
    }
    return *this;
}

KoGiVisualStyle::~KoGiVisualStyle() = default;

bool KoGiVisualStyle::operator==(const KoGiVisualStyle& other) const
{
    return mFace == other.mFace && mEdge == other.mEdge && mDisplay == other.mDisplay;
}

namespace {

// The shaded kinds without edges: the specular highlight applies, faces take object colours.
void shadedPreset(KoGiVisualStyle& style, KoGiFaceStyle::LightingQuality quality)
{
    KoGiFaceStyle& face = style.faceStyle();
    // Switches the bit alone; the amount stays at the record's default of 30.
    face.setFaceModifierFlag(KoGiFaceStyle::kSpecular, true);
    face.setLightingModel(2);
    face.setLightingQuality(quality);
    face.setFaceColorMode(KoGiFaceStyle::kObjectColor);
    // Edge model 0 is what withEdges later turns into 1, so withEdges has to run after this
    // function.
    style.edgeStyle().setEdgeModel(0);
    style.displayStyle().setDisplaySettingsFlag(4, true);
    style.displayStyle().setDisplaySettingsFlag(8, true);
}

void withEdges(KoGiVisualStyle& style)
{
    // Passing false clears kColor along with storing the empty colour. The obscured colour has no
    // modifier bit and already is noColor in a fresh edge part.
    KoGiEdgeStyle& edge = style.edgeStyle();
    edge.setEdgeModel(1);
    edge.setEdgeColor(noColor(), false);
    edge.setObscuredColor(noColor());
}

} // namespace

// Overwrites the whole style with the preset of the type. Earlier changes to any part are lost,
// except for kCustom.
void KoGiVisualStyle::configureForType(Type type)
{
    // A custom style has no preset, so its present values must survive; the return has to come
    // before the reset.
    if (type == kCustom)
        return;
    // The cases below assume fresh parts: they change single flags and leave many values unset, so
    // leftovers from an earlier type would show through.
    mFace = KoGiFaceStyle();
    mEdge = KoGiEdgeStyle();
    mDisplay = KoGiDisplayStyle();
    switch (type) {
    case kFlat: shadedPreset(*this, 1); break;
    case kFlatWithEdges:
        shadedPreset(*this, 1);
        withEdges(*this);
        break;
    case kGouraud:
        shadedPreset(*this, 2);
        // kColor is the one modifier on by default, so this leaves the edge modifiers empty.
        mEdge.setEdgeModifierFlag(KoGiEdgeStyle::kColor, false);
        break;
    case kGouraudWithEdges:
        shadedPreset(*this, 2);
        mEdge.setEdgeModifierFlag(KoGiEdgeStyle::kColor, false);
        withEdges(*this);
        break;
    case k2DWireframe:
    case k3DWireframe:
        // The edge colour is written through the reference, so kColor stays on while the colour
        // method is kNone. Both wireframes keep the default edge model 1.
        mFace.setLightingModel(0);
        (void)mEdge.edgeColor().setColorMethod(KoCmEntityColor::kNone);
        break;
    case kHidden:
        mFace.setLightingModel(1);
        mFace.setFaceColorMode(2);
        mEdge.setEdgeModel(2);
        // Takes the styles from kObscured to none, and the next line adds kSilhouette, which is
        // then the whole set.
        mEdge.setEdgeStyleFlag(KoGiEdgeStyle::kObscured, false);
        mEdge.setEdgeStyles(mEdge.edgeStyles() | KoGiEdgeStyle::kSilhouette);
        mEdge.setSilhouetteWidth(3);
        mEdge.setCreaseAngle(40.0);
        mEdge.setObscuredLinetype(2);
        mEdge.setEdgeModifierFlag(KoGiEdgeStyle::kColor, false);
        mEdge.setEdgeColor(noColor(), false);
        break;
    case kBasic:
        // Lighting model 1 with quality 0, in place of the defaults 2 and 2.
        mFace.setLightingModel(1);
        mFace.setLightingQuality(0);
        mFace.setFaceColorMode(KoGiFaceStyle::kObjectColor);
        mEdge.setEdgeModel(0);
        break;
    case kRealistic:
        // Lighting model and quality, both 2, and edge model 1 come from the defaults; only the
        // edge looks and two display settings change here.
        mEdge.setEdgeStyleFlag(KoGiEdgeStyle::kObscured, false);
        mEdge.setEdgeColor(trueColor(120, 120, 120), true);
        mDisplay.setDisplaySettingsFlag(4, true);
        mDisplay.setDisplaySettingsFlag(8, true);
        break;
    case kConceptual:
        // Shares edge model 2, the crease angle 40 and silhouette width 3 with kHidden, but keeps
        // the default edge colour with kColor on.
        mFace.setLightingModel(3);
        mEdge.setEdgeModel(2);
        mEdge.setEdgeStyleFlag(KoGiEdgeStyle::kObscured, false);
        mEdge.setEdgeStyleFlag(KoGiEdgeStyle::kSilhouette, true);
        mEdge.setCreaseAngle(40.0);
        mEdge.setSilhouetteWidth(3);
        break;
    // Dim and brighten differ from a default style in brightness alone, by the same amount in
    // opposite directions.
    case kDim: mDisplay.setBrightness(-50.0); break;
    case kBrighten: mDisplay.setBrightness(50.0); break;
    // The width 1 equals the default; what this preset changes is the kWidth bit.
    case kThicken: mEdge.setEdgeWidth(1, true); break;
    case kLinePattern:
        mEdge.setObscuredLinetype(7);
        mEdge.setIntersectionLinetype(7);
        break;
    case kColorChange:
        // The mode is set by hand because the grey is written through the reference, which does
        // not switch to kMono itself.
        mFace.setFaceColorMode(KoGiFaceStyle::kMono);
        (void)mFace.monoColor().setRGB(128, 128, 128);
        mEdge.setEdgeModifiers(KoGiEdgeStyle::kColor);
        (void)mEdge.edgeColor().setRGB(128, 128, 128);
        break;
    // A type without a case ends up with the plain defaults, since the reset above has already
    // run.
    default: break;
    }
}
