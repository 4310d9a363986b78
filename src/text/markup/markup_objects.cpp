/*
 * Replays parsed markup: an object's Emit calls the matching method of the emitter it is given,
 * and that emitter decides what the output looks like. Simple tokens share a class, whose Emit
 * switches on the token value to choose the call. Text-bearing objects hold a full buffer plus a
 * separate visible length, and only the visible part is emitted. The MObjectAs functions turn a
 * base pointer back into its concrete class by testing the stored type and token first.
 */
#include <kodb/text/markup/emitter.h>
#include <kodb/text/markup/markup_objects.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

// Copies exactly `length` units without looking for a terminator, so the caller must supply that
// many. Null, zero or a negative length gives an empty string.
std::u16string firstCharacters(const char16_t* characters, std::int32_t length)
{
    if (!characters || length <= 0)
        return {};
    return std::u16string(characters, static_cast<std::size_t>(length));
}

// With five characters stored, 9 becomes 5 and -2 becomes 0. Text() relies on this range when it
// casts the length to an unsigned size.
std::int32_t clampedLength(std::int32_t length, const std::u16string& characters)
{
    return std::clamp(length, 0, static_cast<std::int32_t>(characters.size()));
}

// TokenName uses the token number as the position here, so inserting or reordering entries shifts
// the names of the tokens behind them.
constexpr std::array<const char16_t*, 20> kTokenNames = {
    u"Token_None",         u"Token_Alignment",     u"Token_FontFile",         u"Token_FontName",
    u"Token_ColorChange",  u"Token_Height",        u"Token_HeightMultiplier", u"Token_MIF",
    u"Token_ObliqueAngle", u"Token_OverlineStart", u"Token_OverlineStop",     u"Token_Paragraph",
    u"Token_Stack",        u"Token_Tracking",      u"Token_UnderlineStart",   u"Token_UnderlineStop",
    u"Token_Width",        u"Token_ParaChange",    u"Token_TrueColorChange",  u"Token_NonDisplayChar",
};

bool isToken(const CMObject* object, MTOKEN_TYPE token)
{
    // The type test must come before the cast, because only token objects have a Token() to read.
    return object && object->Type() == MObject_Token && static_cast<const CMToken*>(object)->Token() == token;
}

} // namespace

// An object whose class has no Emit of its own adds nothing to the output.
void CMObject::Emit(CMEmitter& /*emitter*/) const {}

void CMGroupStart::Emit(CMEmitter& emitter) const
{
    emitter.EmitGroupStart();
}

void CMGroupStop::Emit(CMEmitter& emitter) const
{
    emitter.EmitGroupStop();
}

// Members are initialised in declaration order, so mCharacters must stay declared ahead of
// mLength, which reads its size.
CMText::CMText(const char16_t* characters, std::int32_t length)
    : CMObject(MObject_Text), mCharacters(firstCharacters(characters, length)),
      mLength(static_cast<std::int32_t>(mCharacters.size()))
{}

CMText::CMText(MOBJECT_TYPE type, std::u16string_view characters)
    : CMObject(type), mCharacters(characters), mLength(static_cast<std::int32_t>(mCharacters.size()))
{}

void CMText::Length(std::int32_t length)
{
    // Only the visible length changes. The buffer is kept, so shortening to 2 and then setting 5
    // brings the hidden characters back.
    mLength = clampedLength(length, mCharacters);
}

// The view points into mCharacters, so it must not be kept past a change of the text or the
// object's lifetime.
std::u16string_view CMText::Text() const
{
    return std::u16string_view(mCharacters).substr(0, static_cast<std::size_t>(mLength));
}

void CMText::Text(std::u16string_view characters)
{
    mCharacters.assign(characters);
    // New text is visible in full, whatever length was set before.
    mLength = static_cast<std::int32_t>(mCharacters.size());
}

void CMText::Emit(CMEmitter& emitter) const
{
    // Sends one UTF-16 unit per call, so a surrogate pair reaches the emitter as two calls.
    for (const char16_t c : Text())
        emitter.EmitChar(c);
}

CMString::CMString(std::u16string_view string) : CMText(MObject_String, string) {}

const char16_t* CMToken::TokenName(std::int32_t token)
{
    // Both -1 and 20 give "Token_None", so the result is never null.
    if (token < 0 || token >= static_cast<std::int32_t>(kTokenNames.size()))
        return kTokenNames[0];
    return kTokenNames[static_cast<std::size_t>(token)];
}

void CMToken::Emit(CMEmitter& emitter) const
{
    switch (mToken) {
    case Token_OverlineStart: emitter.EmitOverlineStart(); break;
    case Token_OverlineStop: emitter.EmitOverlineStop(); break;
    case Token_UnderlineStart: emitter.EmitUnderlineStart(); break;
    case Token_UnderlineStop: emitter.EmitUnderlineStop(); break;
    case Token_Paragraph: emitter.EmitParagraph(); break;
    // Tokens without a case here are passed over silently; those that carry a value are emitted by
    // the derived classes.
    default: break;
    }
}

void CMTokenInt::Emit(CMEmitter& emitter) const
{
    switch (Token()) {
    case Token_Alignment: emitter.EmitAlignment(mValue); break;
    case Token_ColorChange: emitter.EmitColorChange(mValue); break;
    case Token_TrueColorChange: emitter.EmitTrueColorChange(mValue); break;
    default: break;
    }
}

void CMTokenReal::Emit(CMEmitter& emitter) const
{
    switch (Token()) {
    case Token_Height: emitter.EmitHeight(mValue); break;
    case Token_HeightMultiplier: emitter.EmitHeightMultiplier(mValue); break;
    case Token_ObliqueAngle: emitter.EmitOblique(mValue); break;
    case Token_Tracking: emitter.EmitTracking(mValue); break;
    case Token_Width: emitter.EmitCharWidth(mValue); break;
    default: break;
    }
}

CMTokenText::CMTokenText(MTOKEN_TYPE token, const char16_t* characters, std::int32_t length)
    : CMToken(token), mCharacters(firstCharacters(characters, length)),
      mLength(static_cast<std::int32_t>(mCharacters.size()))
{}

void CMTokenText::Length(std::int32_t length)
{
    mLength = clampedLength(length, mCharacters);
}

std::u16string_view CMTokenText::Text() const
{
    return std::u16string_view(mCharacters).substr(0, static_cast<std::size_t>(mLength));
}

void CMTokenText::Text(std::u16string_view characters)
{
    mCharacters.assign(characters);
    mLength = static_cast<std::int32_t>(mCharacters.size());
}

// The non-display characters (a line feed, a tab, "\U+" codes, "\X") go back exactly as they stood.
void CMTokenText::Emit(CMEmitter& emitter) const
{
    emitter.EmitText(Text());
}

// Rebuilds the code as markup spells it: code page 1 with character 0x82A0 gives "\M+182A0".
std::u16string CMTokenMIF::Text() const
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string text = u"\\M+";
    for (const char c : std::to_string(mCodePage))
        text += static_cast<char16_t>(c);
    // Takes the highest four bits first and writes four digits every time, so 0x41 becomes 0041.
    for (int shift = 12; shift >= 0; shift -= 4)
        text += kHex[(mCharacter >> shift) & 0xF];
    return text;
}

void CMTokenMIF::Emit(CMEmitter& emitter) const
{
    emitter.EmitMIF(mCodePage, mCharacter);
}

void CMTokenParaChange::FirstIndent(double value)
{
    mFirstIndent = value;
    // The flag lets the emitter tell an indent explicitly set to 0 from one that was not given.
    mHasFirstIndent = true;
}

void CMTokenParaChange::LeftIndent(double value)
{
    mLeftIndent = value;
    mHasLeftIndent = true;
}

void CMTokenParaChange::TabCount(std::int32_t count)
{
    // A count of 0 still sets mHasTabs, which makes an empty tab list a change in its own right.
    mTabCount = std::clamp(count, 0, kMaxTabs);
    mHasTabs = true;
}

double CMTokenParaChange::tab(std::int32_t index) const
{
    return index >= 0 && index < kMaxTabs ? mTabs[index] : 0.0;
}

// Storing a stop raises neither mTabCount nor mHasTabs, so TabCount must be called as well for the
// emitter to be told of it. An index out of range is ignored.
void CMTokenParaChange::SetTab(std::int32_t index, double value)
{
    if (index >= 0 && index < kMaxTabs)
        mTabs[index] = value;
}

void CMTokenParaChange::Emit(CMEmitter& emitter) const
{
    emitter.EmitParaChange(mHasFirstIndent, mFirstIndent, mHasLeftIndent, mLeftIndent, mHasTabs, mTabCount, mTabs);
}

void CMTokenFontFile::Emit(CMEmitter& emitter) const
{
    emitter.EmitFontFile(Text(), mHasCharSet, mCharSet);
}

void CMTokenFontName::Emit(CMEmitter& emitter) const
{
    emitter.EmitFont(Text(), mBold, mItalic, mCharSet, mPitchAndFamily);
}

void CMTokenStack::Emit(CMEmitter& emitter) const
{
    emitter.EmitStack(Text(), Length(), mScale);
}

CMToken* MObjectAsToken(CMObject* object)
{
    return object && object->Type() == MObject_Token ? static_cast<CMToken*>(object) : nullptr;
}

CMText* MObjectAsText(CMObject* object)
{
    // Both types are accepted because CMString is built on CMText and differs in its stored type.
    const bool text = object && (object->Type() == MObject_Text || object->Type() == MObject_String);
    return text ? static_cast<CMText*>(object) : nullptr;
}

// The cast holds only while each object carrying Token_Stack really is a CMTokenStack. The MIF and
// height multiplier casts below depend on the same pairing of token and class.
CMTokenStack* MObjectAsStack(CMObject* object)
{
    return isToken(object, Token_Stack) ? static_cast<CMTokenStack*>(object) : nullptr;
}

CMTokenMIF* MObjectAsMIF(CMObject* object)
{
    return isToken(object, Token_MIF) ? static_cast<CMTokenMIF*>(object) : nullptr;
}

CMTokenHeightMultiplier* MObjectAsHeightMultiplier(CMObject* object)
{
    return isToken(object, Token_HeightMultiplier) ? static_cast<CMTokenHeightMultiplier*>(object) : nullptr;
}

CMGroupStart* MObjectAsGroupStart(CMObject* object)
{
    return object && object->Type() == MObject_GroupStart ? static_cast<CMGroupStart*>(object) : nullptr;
}

CMGroupStop* MObjectAsGroupStop(CMObject* object)
{
    return object && object->Type() == MObject_GroupStop ? static_cast<CMGroupStop*>(object) : nullptr;
}
