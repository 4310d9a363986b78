// Attribute definitions and attributes: construction, their values, the multi-line value and their identity.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/text/editor/mtext_contents.h>
#include <kodb/text/entities/attachment_modes.h>
#include <kodb/text/entities/mtext_context_data.h>

#include "database/core/database_imp.h"
#include "text/attributes/attribute_imp.h"
#include "text/entities/mtext/mtext_imp.h"
#include "text/entities/text_fields.h"
#include <kodb/foundation/basics/fatal.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

// Gives attribute definitions and attributes their behaviour as text entities that keep their
// state in an implementation object, which the public accessors read and write. A value is either
// a single-line string or an MText that the implementation owns, with the string then holding the
// MText's plain text. Style, height, direction and justification flow from the text to the MText
// through alignMText, while contents flow back through mtextToPlainText. Installing, converting
// and closing therefore align first, and bring scales, plain text or fields into step afterwards.
// Public setters assert write access before they touch the implementation.
KORX_CONS_DEFINE_MEMBERS(KoDbAttributeDefinition, KoDbText, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .proxyFlags = 0, .ztxName = u"ATTDEF", .appName = u"Plexibase Classes")
KORX_CONS_DEFINE_MEMBERS(KoDbAttribute, KoDbText, .drawingVersion = KoDb::kZsfR12, .maintenanceVersion = 0,
                         .proxyFlags = 0, .ztxName = u"ATTRIB", .appName = u"Plexibase Classes")

namespace kodb::attributes {

// Gives the caller an array of its own, to be freed with delete[]. A string that was never set
// gives null, while an empty one gives an array that holds just the terminator, so the two stay
// distinguishable.
char16_t* copyString(const std::optional<std::u16string>& text)
{
    if (!text)
        return nullptr;
    // The nothrow form turns a failed allocation into the fatal error below instead of an
    // exception. The extra unit is for the terminator.
    auto* copy = new (std::nothrow) char16_t[text->size() + 1];
    if (!copy)
        KODB_FATAL(u"out of memory copying an attribute's string");
    // The count includes the terminator that c_str() guarantees: "AB" copies three units, six
    // bytes.
    std::memcpy(copy, text->c_str(), (text->size() + 1) * sizeof(char16_t));
    return copy;
}

// Tries the two public classes in turn, so that code handling a plain text object can reach the
// attribute state. An object of neither class gives null, which callers have to test for.
KoDbImpAttribute* implementationOf(KoDbObject* object)
{
    if (auto* attribute = KoDbAttribute::cast(object))
        return attribute->attributeImp();
    if (auto* definition = KoDbAttributeDefinition::cast(object))
        return definition->definitionImp();
    return nullptr;
}

} // namespace kodb::attributes

namespace {

// Stored strings hold the characters that the "\U+" and "\M+" escapes stand for.
std::optional<std::u16string> convertedCopy(const char16_t* text)
{
    // Null is kept as "not set" rather than turned into an empty string; convertMText later tells
    // a missing tag from an empty one.
    if (!text)
        return std::nullopt;
    // The conversion works in place on a terminated buffer, so the zero is made an element of the
    // string first.
    std::u16string copy(text);
    copy.push_back(u'\0');
    (void)convertFromMIFCIF(copy.data());
    // Decoding shortens the text, so the length is measured again and the leftover units and the
    // added zero are cut off. "\U+0041" takes seven units before and one after.
    copy.resize(std::char_traits<char16_t>::length(copy.c_str()));
    return copy;
}

} // namespace

// The implementation

KoDbImpAttribute::~KoDbImpAttribute() = default;

// Null clears the tag. Write access is not checked here; the public setTag does that before it
// calls.
void KoDbImpAttribute::storeTag(const char16_t* text)
{
    tag = convertedCopy(text);
}

void KoDbImpAttributeDefinition::storePrompt(const char16_t* text)
{
    prompt = convertedCopy(text);
}

// Changes the bits of the one flag and leaves the others: clearing 1 in flags of 5 leaves 4. The
// cast is needed because the bit operators widen to int.
void KoDbImpAttribute::storeFlag(Flag flag, bool set)
{
    flags = static_cast<std::uint8_t>(set ? (flags | flag) : (flags & ~flag));
}

// Goes by the kind and not by the presence of an MText, so a multi-line object may have a null
// mtext and callers must check both. The kind has to match the class too: the definition's kind on
// an attribute counts as single-line.
bool KoDbImpAttribute::isMultiline() const
{
    return kind == (isDefinition() ? kMTextAttributeDefinition : kMTextAttribute);
}

// Clears the MText and the kind together, so that the object does not stay multi-line without a
// value. The string is not touched: whoever wants to keep the value calls mtextToPlainText first.
void KoDbImpAttribute::dropMText()
{
    mtext.reset();
    kind = kSingleLine;
}

// The copy is independent of the source and belongs to the caller; null gives null.
std::unique_ptr<KoDbMText> KoDbImpAttribute::copyOf(const KoDbMText* mtext)
{
    if (!mtext)
        return nullptr;
    return std::unique_ptr<KoDbMText>(KoDbMText::cast(mtext->clone()));
}

// Refreshes the single-line string from the MText, the side that leads while the value is
// multi-line. Without an MText the string stays as it is.
void KoDbImpAttribute::mtextToPlainText()
{
    if (!mtext)
        return;
    // contents() hands over an array that has to be freed here; null counts as empty text.
    char16_t* contents = mtext->contents();
    string = kodb::text::plainText(contents ? contents : u"");
    delete[] contents;
}

namespace kodb::attributes {

// Replaces the leading width code by one for the given factor. "\W0.8000;Text" becomes
// "\W0.5000;Text" for 0.5 and plain "Text" for 1.0. Taking the old code off first keeps codes from
// piling up each time the MText is aligned.
std::u16string withWidthCode(const std::u16string& contents, double widthFactor)
{
    // A leading width code runs from "\W" to its semicolon; one without a semicolon is not taken for one.
    std::u16string rest = contents;
    // Five units is the shortest form taken for a code with text behind it, as in "\W1;A". The
    // length test also guards the two index reads.
    if (rest.size() >= 5 && rest[0] == u'\\' && (rest[1] == u'W' || rest[1] == u'w')) {
        const std::size_t end = rest.find(u';');
        if (end != std::u16string::npos)
            rest.erase(0, end + 1);
    }
    // A factor within a millionth of 1 needs no code, so ordinary text stays free of formatting.
    if (std::abs(widthFactor - 1.0) <= 1e-6)
        return rest;
    // snprintf cuts off at the buffer's size and terminates, so an extreme factor cannot write
    // past it.
    char code[48];
    (void)std::snprintf(code, sizeof code, "\\W%.4f;", widthFactor);
    // The code is plain ASCII, so widening it unit by unit to char16_t is exact.
    return std::u16string(code, code + std::strlen(code)) + rest;
}

} // namespace kodb::attributes

// The return value says whether the multi-line side dealt with the string, not whether it
// succeeded. On false the status is left unwritten and the string has still to be stored as
// single-line text.
bool KoDbImpAttribute::storesMultilineString(const std::u16string& string, Tarn::ErrorStatus& status)
{
    if (!isMultiline())
        return false;
    // The kind says multi-line but there is no MText to take the string. True is returned with an
    // error, so that the caller does not fall back to storing a single-line value.
    if (!mtext) {
        status = Tarn::eInvalidContext;
        return true;
    }
    (void)mtext->setContents(string.c_str());
    // The string is derived from the MText again rather than assigned from the argument, which may
    // hold formatting codes.
    mtextToPlainText();
    status = Tarn::eOk;
    return true;
}

namespace {

// The scale that a data stands for; null without one.
std::unique_ptr<KoDbObjectContext> scaleOf(const KoDbObjectContextData* data)
{
    // context() hands over the object it returns, so the pointer is owned here and the scale is
    // freed when the caller is done.
    return std::unique_ptr<KoDbObjectContext>(data ? data->context() : nullptr);
}

// While the object shows one scale and its MText another, the MText is not brought along: the two are at odds
// only between a change of the current scale and the synchronisation of the MText's scales.
bool showsOtherScale(const KoDbTextObjectContextData* own, const KoDbMTextObjectContextData* mtext)
{
    // Both scales are held for the length of the comparison, since their names and identifiers are
    // read from them.
    const std::unique_ptr<KoDbObjectContext> a = scaleOf(own);
    const std::unique_ptr<KoDbObjectContext> b = scaleOf(mtext);
    if (!a || !b)
        return false;
    // Two contexts conflict only within the same collection: different scales of one collection
    // are at odds, while contexts of different collections say nothing about each other.
    return a->collectionName() == b->collectionName() && a->uniqueIdentifier() != b->uniqueIdentifier();
}

} // namespace

// Brings the MText into line with the text's own properties, then renews the copy of the MText's
// data that the object keeps for the current scale. Does nothing without an MText, so single-line
// objects may call it freely.
void KoDbImpAttribute::alignMText(bool forDrawing)
{
    if (!mtext)
        return;
    // Aligning now would put the placement of one scale into the MText's data for another.
    if (showsOtherScale(currentData(), getMTextAnnoScaleCurrentContextData(mtext.get())))
        return;
    alignMTextFields(forDrawing);
    // The object's data of the scale keep a copy of the MText's there.
    auto* own = KoDbMTextAttributeObjectContextData::cast(currentData());
    // Fetched after the alignment, so that the copy below takes the new values.
    const KoDbMTextObjectContextData* shown = getMTextAnnoScaleCurrentContextData(mtext.get());
    // For drawing, the MText alone is aligned and the object's stored scale data stay unchanged.
    // Without data on either side there is nothing to copy.
    if (forDrawing || !own || !shown)
        return;
    // Data already held are overwritten in place; otherwise a clone is handed over, so that the
    // object never shares the MText's own data.
    if (KoDbMTextObjectContextData* held = own->getMTextObjectContextData())
        (void)held->copyFrom(shown);
    else
        (void)own->setMTextObjectContextData(KoDbMTextObjectContextData::cast(shown->clone()));
    (void)own->setModified(true);
}

// Carries the properties over one at a time, mostly writing only what differs, so that an aligned
// MText is changed as little as possible. The caller has made sure that there is an MText.
// Justification comes last because moving the attachment starts from the location, direction and
// size set before it.
void KoDbImpAttribute::alignMTextFields(bool forDrawing)
{
    KoDbText* self = text();
    (void)mtext->setPropertiesFrom(self, true);
    // A text mirrored in X reads the other way: its MText turns about the opposite normal.
    const bool mirrored = self->isMirroredInX();
    // The MText has no mirror flag to set here, so the mirroring is expressed by its normal and,
    // further down, by its direction.
    const KoGeVector3d normal = mirrored ? -self->normal() : self->normal();
    if (!mtext->normal().isEqualTo(normal))
        (void)mtext->setNormal(normal);
    const double height = self->height();
    const double oldHeight = mtext->textHeight();
    // A height of zero or less is not passed on, so the MText keeps the one it has.
    if (height > 0.0 && oldHeight != height) {
        // The width is read before the height changes, so that the scaling below starts from the
        // old value.
        const double width = mtext->width();
        (void)mtext->setTextHeight(height);
        // The frame grows with the letters, which keeps the line breaks where they were: height
        // 2.5 to 5 takes a width of 40 to 80. An old height of zero gives no ratio, so the width
        // is kept; a width of zero stays zero.
        if (width > 0.0)
            (void)mtext->setWidth(width * (oldHeight > 0.0 ? height / oldHeight : 1.0));
    }
    char16_t* contents = mtext->contents();
    const std::u16string current = contents ? contents : u"";
    delete[] contents;
    const std::u16string coded = kodb::attributes::withWidthCode(current, self->widthFactor());
    // Contents that already carry the right code are not set again.
    if (coded != current)
        (void)mtext->setContents(coded.c_str());
    if (mtext->textStyle() != textStyle)
        (void)mtext->setTextStyle(textStyle);
    // The rotation is an angle in the text's plane, so the direction is built there and then taken
    // to world axes. With the normal along Z, rotation 0 gives (1,0,0), or (-1,0,0) when mirrored,
    // and a quarter turn gives (0,1,0). The plane is that of the text's own normal, not of the
    // reversed one.
    KoGeVector3d direction(std::cos(self->rotation()), std::sin(self->rotation()), 0.0);
    direction.transformBy(KoGeMatrix3d::planeToWorld(self->normal()));
    direction = direction.normal();
    if (mirrored)
        direction = -direction;
    if (!mtext->direction().isEqualTo(direction))
        (void)mtext->setDirection(direction);
    // Left-baseline text is placed by its position, any other justification by its alignment
    // point; taking the wrong one would shift the MText.
    const KoGePoint3d location = isLeftBaseline() ? self->position() : self->alignmentPoint();
    if (!mtext->location().isEqualTo(location))
        (void)mtext->setLocation(location);
    // A new justification: a definition's MText keeps its location, an attribute's keeps its text where it stands,
    // and the attribute's alignment point goes along with the location.
    const KoDbMText::AttachmentPoint attachment =
        kodbiTextHVModeToMTextAttachmentPoint(self->horizontalMode(), self->verticalMode());
    // With the justification unchanged there is no attachment to move, and the alignment point
    // needs no correction.
    if (mtext->attachment() == attachment)
        return;
    if (isDefinition() || forDrawing) {
        (void)mtext->setAttachment(attachment);
        return;
    }
    (void)mtext->setAttachmentMovingLocation(attachment);
    // The MText's location is in world coordinates and the alignment point is stored in the text's
    // own system, hence the inverse. Left-baseline text is not placed by its alignment point, so
    // it is skipped.
    if (!isLeftBaseline())
        setAlignmentPointInEcs(planeToWorld().inverse() * mtext->location());
}

// The MText holds a copy of this state and does not look at its owner, so it has to be told of
// each change.
void KoDbImpAttribute::highlightChanged()
{
    if (mtext)
        mtext->mtextImp()->annoHighlighted = regenQueued;
}

// Settles a multi-line value after a change. The alignment has to come first, because the scale
// data and the field are copied from the MText and would otherwise keep its former state.
void KoDbImpAttribute::closingChanged()
{
    if (!isMultiline() || !mtext)
        return;
    alignMText();
    // The copies of the MText's data that the scales keep are what drawing files hold of them.
    if (isAnnotative())
        kodb::attributes::syncMTextScales(*this, true);
    // The object's own copy of the field follows the MText's, unless its extended data changed in this open: then
    // whoever changed them may have put the field in place.
    const KoDbText* self = text();
    // A field on either side is enough for the copy to run, not just one on the MText. An erased
    // object is left alone.
    if (!self->isErased() && !self->isModifiedXData() && (mtext->hasFields() || self->hasFields()))
        (void)kodb::attributes::copyFieldFromMText(*this);
}

// Aligns a multi-line attribute that is in no drawing as soon as it is placed. Definitions and
// attributes in a drawing are passed over here; closingChanged aligns those.
void KoDbImpAttribute::placed()
{
    if (!isDefinition() && isMultiline() && !text()->database())
        alignMText();
}

// Mode 0 hides every attribute, 1 follows the invisible flag and any other value shows all. An
// invisible attribute is thus hidden under 0 and 1 and shown under 2. Without a drawing the rule
// of mode 1 applies.
bool KoDbImpAttribute::isShownBy(const KoDbDatabase* drawing) const
{
    if (!drawing)
        return !hasFlag(kInvisible);
    switch (drawing->attmode()) {
    case 0: return false;
    case 1: return !hasFlag(kInvisible);
    default: return true;
    }
}

// The class is compared exactly, not by kinship: an object of a class derived from either one gets
// 26 and not its base's code.
std::int16_t KoDbImpAttribute::tcode() const
{
    if (isDefinition())
        return text()->isA() == KoDbAttributeDefinition::desc() ? 15 : 26;
    return text()->isA() == KoDbAttribute::desc() ? 16 : 26;
}

// Tells whether the definition stands by itself, with no owner or directly in model or paper
// space, and so shows its tag. Within any other owner, such as a block's definition, it shows its
// value.
bool KoDbImpAttributeDefinition::showsTag() const
{
    const KoDbObjectId owner = text()->ownerId();
    if (owner.isNull())
        return true;
    const KoDbImpDatabase* drawing = KoDbImpDatabase::of(text()->database());
    // An owner without a drawing to compare against counts as a block, so the value is shown.
    return drawing && (owner == drawing->modelSpaceId() || owner == drawing->paperSpaceId());
}

// Alignment has to measure the text that is displayed, so it follows the same choice as showsTag.
// A tag that is not set measures as empty.
std::u16string KoDbImpAttributeDefinition::alignedText() const
{
    if (showsTag())
        return tag ? *tag : std::u16string();
    return KoDbImpAttribute::alignedText();
}

// An attribute and its definition keep the tag, the flags, the field length and the position lock the same way in
// the implementation they share; the accessors both classes have are written once here. IMP is the class's accessor
// of its implementation.
#define KODB_ATTRIBUTE_SHARED_ACCESSORS(CLASS, IMP)                     \
    char16_t* CLASS::tag() const                                        \
    {                                                                   \
        return kodb::attributes::copyString(IMP()->tag);                \
    }                                                                   \
    const char16_t* CLASS::tagConst() const                             \
    {                                                                   \
        const auto& tag = IMP()->tag;                                   \
        return tag ? tag->c_str() : nullptr;                            \
    }                                                                   \
    Tarn::ErrorStatus CLASS::setTag(const char16_t* tag)                \
    {                                                                   \
        assertWriteEnabled();                                           \
        IMP()->storeTag(tag);                                           \
        return Tarn::eOk;                                               \
    }                                                                   \
    bool CLASS::isInvisible() const                                     \
    {                                                                   \
        return IMP()->hasFlag(KoDbImpAttribute::kInvisible);            \
    }                                                                   \
    Tarn::ErrorStatus CLASS::setInvisible(int invisible)                \
    {                                                                   \
        assertWriteEnabled();                                           \
        IMP()->storeFlag(KoDbImpAttribute::kInvisible, invisible != 0); \
        return Tarn::eOk;                                               \
    }                                                                   \
    bool CLASS::isConstant() const                                      \
    {                                                                   \
        return IMP()->hasFlag(KoDbImpAttribute::kConstant);             \
    }                                                                   \
    bool CLASS::isVerifiable() const                                    \
    {                                                                   \
        return IMP()->hasFlag(KoDbImpAttribute::kVerifiable);           \
    }                                                                   \
    bool CLASS::isPreset() const                                        \
    {                                                                   \
        return IMP()->hasFlag(KoDbImpAttribute::kPreset);               \
    }                                                                   \
    std::uint16_t CLASS::fieldLength() const                            \
    {                                                                   \
        return IMP()->fieldLength;                                      \
    }                                                                   \
    Tarn::ErrorStatus CLASS::setFieldLength(std::uint16_t length)       \
    {                                                                   \
        assertWriteEnabled();                                           \
        IMP()->fieldLength = length;                                    \
        return Tarn::eOk;                                               \
    }                                                                   \
    bool CLASS::lockPositionInBlock() const                             \
    {                                                                   \
        return IMP()->lockPositionInBlock();                            \
    }                                                                   \
    Tarn::ErrorStatus CLASS::setLockPositionInBlock(bool locked)        \
    {                                                                   \
        assertWriteEnabled();                                           \
        IMP()->lockPosition = locked;                                   \
        return Tarn::eOk;                                               \
    }

// The definition

KoDbAttributeDefinition::KoDbAttributeDefinition() : KoDbText(new KoDbImpAttributeDefinition(this)) {}

KoDbAttributeDefinition::KoDbAttributeDefinition(KoDbImpAttributeDefinition* imp) : KoDbText(imp) {}

// Delegating to the default constructor creates the implementation that the setters below write
// to. A null text leaves the default string, whereas a null tag or prompt is passed on and stays
// not set.
KoDbAttributeDefinition::KoDbAttributeDefinition(const KoGePoint3d& position, const char16_t* text, const char16_t* tag,
                                                 const char16_t* prompt, KoDbObjectId style)
    : KoDbAttributeDefinition()
{
    (void)setPosition(position);
    if (text)
        (void)setTextString(text);
    (void)setTag(tag);
    (void)setPrompt(prompt);
    (void)setTextStyle(style);
}

KoDbAttributeDefinition::~KoDbAttributeDefinition() = default;

// The cast is unchecked. It holds because every constructor hands KoDbText an implementation of
// this type.
KoDbImpAttributeDefinition* KoDbAttributeDefinition::definitionImp() const
{
    return static_cast<KoDbImpAttributeDefinition*>(textImp());
}

// The pointer is optional: null is accepted and still gives eOk.
Tarn::ErrorStatus KoDbAttributeDefinition::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xE29F6C45, 0x6927, 0x4508, {0x8F, 0x3F, 0x34, 0x10, 0x5F, 0xD3, 0xFC, 0x5F}};
    return Tarn::eOk;
}

// The caller owns the copy and frees it with delete[]; null when no prompt is set.
char16_t* KoDbAttributeDefinition::prompt() const
{
    return kodb::attributes::copyString(definitionImp()->prompt);
}

// Points into the stored string without copying, so the pointer must not be freed or kept past the
// next setPrompt or the end of the object.
const char16_t* KoDbAttributeDefinition::promptConst() const
{
    const auto& prompt = definitionImp()->prompt;
    return prompt ? prompt->c_str() : nullptr;
}

// Null removes the prompt. Escapes are decoded on storing, so reading it back may give a different
// string from the one passed in.
Tarn::ErrorStatus KoDbAttributeDefinition::setPrompt(const char16_t* prompt)
{
    assertWriteEnabled();
    definitionImp()->storePrompt(prompt);
    return Tarn::eOk;
}

// These shared accessors just read the constant, verifiable and preset flags; the definition adds
// the setters for them below.
KODB_ATTRIBUTE_SHARED_ACCESSORS(KoDbAttributeDefinition, definitionImp)

Tarn::ErrorStatus KoDbAttributeDefinition::setConstant(int constant)
{
    assertWriteEnabled();
    // Any nonzero argument sets the flag, so 2 counts the same as 1.
    definitionImp()->storeFlag(KoDbImpAttribute::kConstant, constant != 0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAttributeDefinition::setVerifiable(int verifiable)
{
    assertWriteEnabled();
    definitionImp()->storeFlag(KoDbImpAttribute::kVerifiable, verifiable != 0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAttributeDefinition::setPreset(int preset)
{
    assertWriteEnabled();
    definitionImp()->storeFlag(KoDbImpAttribute::kPreset, preset != 0);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbAttributeDefinition::adjustAlignment(const KoDbDatabase* database)
{
    assertWriteEnabled();
    KoDbImpAttributeDefinition* d = definitionImp();
    // The definition's own drawing comes first; the argument counts only while it is in none. The
    // const is cast away because the drawing is passed on to the implementation as a non-const
    // pointer.
    KoDbDatabase* drawing = this->database() ? this->database() : const_cast<KoDbDatabase*>(database);
    if (!drawing)
        return Tarn::eNoDatabase;
    (void)d->adjustAlignment(nullptr, drawing, false);
    return Tarn::eOk;
}

// The attribute

KoDbAttribute::KoDbAttribute() : KoDbText(new KoDbImpAttribute(this)) {}

KoDbAttribute::KoDbAttribute(KoDbImpAttribute* imp) : KoDbText(imp) {}

// Works as the definition's constructor does, without a prompt: a null text leaves the default
// string, a null tag leaves the tag not set.
KoDbAttribute::KoDbAttribute(const KoGePoint3d& position, const char16_t* text, const char16_t* tag, KoDbObjectId style)
    : KoDbAttribute()
{
    (void)setPosition(position);
    if (text)
        (void)setTextString(text);
    (void)setTag(tag);
    (void)setTextStyle(style);
}

KoDbAttribute::~KoDbAttribute() = default;

// Unchecked like definitionImp, and valid because the constructors take or create a
// KoDbImpAttribute.
KoDbImpAttribute* KoDbAttribute::attributeImp() const
{
    return static_cast<KoDbImpAttribute*>(textImp());
}

Tarn::ErrorStatus KoDbAttribute::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x40770568, 0x0D5E, 0x49D4, {0xBE, 0x47, 0xBC, 0x47, 0xA4, 0xF0, 0xB0, 0xA4}};
    return Tarn::eOk;
}

KODB_ATTRIBUTE_SHARED_ACCESSORS(KoDbAttribute, attributeImp)

bool KoDbAttribute::isReallyLocked() const
{
    // This is a state of its own: setLockPositionInBlock writes another field and does not change
    // it.
    return attributeImp()->reallyLocked;
}

// The block of an attribute is the one that holds its reference.
void KoDbAttribute::xmitPropagateModify() const
{
    const KoDbObjectId owner = ownerId();
    // An attribute that has not been given an owner yet has no reference to tell.
    if (owner.isNull() || !owner.isValid())
        return;
    KoDbObject* reference = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(reference, owner, KoDb::kForNotify, true);
    // The reference is in the middle of sending its own notifications, so this change is not
    // passed on to it.
    if (opened == Tarn::eWasNotifying)
        return;
    if (opened == Tarn::eWasOpenForNotify) {
        // The reference is in memory and already open for notify, as while its reactors hear of another
        // attribute and change this one: it is told directly.
        if (KoDbObject* resident = owner.stub()->forwarded()->residentObject())
            resident->recvPropagateModify(this);
        return;
    }
    // An owner that cannot be opened, as where a damaged drawing names a handle without an object, has nothing
    // to hear.
    if (opened != Tarn::eOk)
        return;
    // This path opened the reference itself and so must close it again; the path for one already
    // open leaves closing to whoever opened it.
    reference->recvPropagateModify(this);
    if (const Tarn::ErrorStatus closed = reference->close(); closed != Tarn::eOk)
        KODB_FATAL(closed);
}

// Goes up two levels, from the attribute to its block reference and on to that reference's owner.
// For a reference inserted in model space the result is model space, not the block it refers to.
// Null when there is no drawing or the owner cannot be opened as a block reference.
KoDbObjectId KoDbAttribute::blockId() const
{
    if (!database())
        return KoDbObjectId::kNull;
    KoDbSmartObjectPointer<KoDbBlockReference> owner(ownerId(), KoDb::kForRead);
    if (owner.status() != Tarn::eOk)
        return KoDbObjectId::kNull;
    return owner->ownerId();
}

// The multi-line value

namespace {

// The object takes the MText over; it must be multi-line already.
Tarn::ErrorStatus setMText(KoDbImpAttribute& a, KoDbMText* mtext)
{
    // Checked before anything is taken over, so on this error the MText still belongs to the
    // caller.
    if (!mtext || !a.isMultiline())
        return Tarn::eInvalidInput;
    // From here on the object owns the MText, even if the field copy at the end reports an error.
    // The former one is deleted, so pointers handed out by the const accessor become invalid.
    a.mtext.reset(mtext);
    a.alignMText();
    kodb::attributes::syncMTextAnnotation(a, true);
    a.mtextToPlainText();
    // The object's own "TEXT" field follows the new MText's.
    return kodb::attributes::copyFieldFromMText(a);
}

Tarn::ErrorStatus convertMText(KoDbImpAttribute& a, bool multiline)
{
    // Converting to the present state is a success that changes nothing, even for an object
    // without a tag.
    if (multiline == a.isMultiline())
        return Tarn::eOk;
    if (!multiline) {
        // The plain text of the value stays as the single-line text, the object's copy of the field its field.
        a.mtextToPlainText();
        // Must follow the plain-text step, which reads the MText that is deleted here.
        a.dropMText();
        kodb::attributes::eraseMlattEntry(*a.text());
        kodb::attributes::restoreKeptField(a, true);
        return Tarn::eOk;
    }
    // A multi-line value needs a tag that has been set; an empty one passes. Nothing has been
    // changed yet at this point.
    if (!a.tag)
        return Tarn::eInvalidInput;
    // The MText is built on the side while the object is still single-line, so that displayedText
    // yields the old value.
    auto mtext = std::make_unique<KoDbMText>();
    (void)mtext->setContents(kodb::displayedText(a).c_str());
    (void)mtext->setPropertiesFrom(a.text(), true);
    // A new MText stands where the text stood: it starts with the text's justification.
    (void)mtext->setAttachment(
        kodbiTextHVModeToMTextAttachmentPoint(a.text()->horizontalMode(), a.text()->verticalMode()));
    a.mtext = std::move(mtext);
    // Kind and MText are both in place before the steps below, which rely on the object being
    // multi-line.
    a.kind = a.isDefinition() ? KoDbImpAttribute::kMTextAttributeDefinition : KoDbImpAttribute::kMTextAttribute;
    // A field of the text gives the MText its contents: a copy of it becomes the MText's.
    (void)kodb::attributes::copyFieldToMText(a, u"TEXT", true);
    // Comes after the field copy, which may replace the contents, so that the width code goes onto
    // the final text.
    a.alignMText();
    if (a.isAnnotative())
        kodb::attributes::syncMTextAnnotation(a, false);
    // The string is renewed last, once contents and codes are settled.
    a.mtextToPlainText();
    return Tarn::eOk;
}

// A copy of the MText handed out carries a copy of its field. An MText that was filed (by undo or a copy) comes
// back without its field, which lives outside any drawing: the object's own copy of it stands in then.
KoDbMText* copyHandedOut(const KoDbText& self, const KoDbMText* mtext)
{
    // A null MText, as from a single-line object, passes through as null.
    std::unique_ptr<KoDbMText> copy = KoDbImpAttribute::copyOf(mtext);
    if (copy) {
        const KoDbObject& from = mtext->hasFields() ? static_cast<const KoDbObject&>(*mtext) : self;
        kodb::attributes::copyMTextField(from, *copy, self);
    }
    // Ownership goes to the caller, who may change the copy without affecting the object.
    return copy.release();
}

} // namespace

// The multiline text of an attribute and of its definition, kept alike in the implementation they share. NAME ends
// each accessor's name: isMTextNAME, getMTextNAMEConst, getMTextNAME, setMTextNAME, convertIntoMTextNAME and
// updateMTextNAME. IMP is the class's accessor of its implementation.
#define KODB_ATTRIBUTE_MTEXT_ACCESSORS(CLASS, IMP, NAME)            \
    bool CLASS::isMText##NAME() const                               \
    {                                                               \
        return IMP()->isMultiline();                                \
    }                                                               \
    const KoDbMText* CLASS::getMText##NAME##Const() const           \
    {                                                               \
        return IMP()->isMultiline() ? IMP()->mtext.get() : nullptr; \
    }                                                               \
    KoDbMText* CLASS::getMText##NAME() const                        \
    {                                                               \
        return copyHandedOut(*this, getMText##NAME##Const());       \
    }                                                               \
    Tarn::ErrorStatus CLASS::setMText##NAME(KoDbMText* mtext)       \
    {                                                               \
        if (!mtext || !IMP()->isMultiline())                        \
            return Tarn::eInvalidInput;                             \
        assertWriteEnabled();                                       \
        return setMText(*IMP(), mtext);                             \
    }                                                               \
    Tarn::ErrorStatus CLASS::convertIntoMText##NAME(bool multiline) \
    {                                                               \
        assertWriteEnabled();                                       \
        return convertMText(*IMP(), multiline);                     \
    }                                                               \
    Tarn::ErrorStatus CLASS::updateMText##NAME()                    \
    {                                                               \
        if (!IMP()->isMultiline())                                  \
            return Tarn::eInvalidContext;                           \
        if (!IMP()->mtext)                                          \
            return Tarn::eInvalidInput;                             \
        assertWriteEnabled();                                       \
        IMP()->alignMText();                                        \
        return Tarn::eOk;                                           \
    }

// The const getter lends the held MText, the other gives a copy that the caller owns, and the
// setter takes its argument over on success. Update tells its two refusals apart: eInvalidContext
// for a single-line value, eInvalidInput for a multi-line one without an MText. Conversion asserts
// write access even when there is nothing to convert.
KODB_ATTRIBUTE_MTEXT_ACCESSORS(KoDbAttribute, attributeImp, Attribute)
KODB_ATTRIBUTE_MTEXT_ACCESSORS(KoDbAttributeDefinition, definitionImp, AttributeDefinition)

void kodbSplitCodeAndGroup(std::int32_t attachment, KoDb::TextHorzMode& horizontal, KoDb::TextVertMode& vertical)
{
    (void)kodbiMTextAttachmentPointToTextHVMode(static_cast<KoDbMText::AttachmentPoint>(attachment), horizontal,
                                                vertical);
}

// Converts in the one direction, to multi-line, and accepts both attributes and definitions. Any
// other text gives eInvalidInput before write access is asserted; one that is already multi-line
// gives eOk.
Tarn::ErrorStatus kodbiConvertIntoMTextAttribute(KoDbText* text)
{
    KoDbImpAttribute* a = kodb::attributes::implementationOf(text);
    if (!a)
        return Tarn::eInvalidInput;
    text->assertWriteEnabled();
    return convertMText(*a, true);
}

// Works the opposite way to alignMText: style, height and justification go from an MText to the
// text. Contents, width factor and rotation are not carried over.
void kodbiSetTextPropsFromMTextForMATT(KoDbText* text, const KoDbMText* mtext)
{
    // Text that is not open for write is passed over silently, where the setters would assert.
    if (!text || !mtext || !text->isWriteEnabled())
        return;
    if (text->textStyle() != mtext->textStyle())
        (void)text->setTextStyle(mtext->textStyle());
    if (text->height() != mtext->textHeight())
        (void)text->setHeight(mtext->textHeight());
    // Left and baseline stand as defaults in case the conversion leaves the modes unset, since its
    // result is not checked.
    KoDb::TextHorzMode horizontal = KoDb::kTextLeft;
    KoDb::TextVertMode vertical = KoDb::kTextBase;
    kodbSplitCodeAndGroup(mtext->attachment(), horizontal, vertical);
    // With the same justification the function ends here, so a different location alone is not
    // taken over.
    if (text->horizontalMode() == horizontal && text->verticalMode() == vertical)
        return;
    (void)text->setVerticalMode(vertical);
    (void)text->setHorizontalMode(horizontal);
    (void)text->setAlignmentPoint(mtext->location());
    // An MText without width stands where it is put: the text's own MText follows.
    KoDbImpAttribute* a = kodb::attributes::implementationOf(text);
    // The object's own MText is skipped when it is the very source, as it already has these
    // values. A nonzero width leaves the object's MText where it is.
    if (mtext->width() == 0.0 && a && a->mtext && a->mtext.get() != mtext) {
        (void)a->mtext->setLocation(mtext->location());
        (void)a->mtext->setAttachment(mtext->attachment());
    }
}
