#pragma once

#include <kodb/platform/export.h>

#include <cstdint>
#include <string>
#include <string_view>

class CMEmitter;

/// The kinds of markup object that the scanner makes of MText contents.
enum MOBJECT_TYPE : std::int32_t {
    MObject_None = 0,
    MObject_GroupStart = 1,
    MObject_GroupStop = 2,
    MObject_String = 3,
    MObject_Text = 4,
    MObject_Token = 5,
};

/// The format codes that a token stands for. `CMToken::TokenName` gives each its name.
enum MTOKEN_TYPE : std::int32_t {
    Token_None = 0,
    Token_Alignment = 1,
    Token_FontFile = 2,
    Token_FontName = 3,
    Token_ColorChange = 4,
    Token_Height = 5,
    Token_HeightMultiplier = 6,
    Token_MIF = 7,
    Token_ObliqueAngle = 8,
    Token_OverlineStart = 9,
    Token_OverlineStop = 10,
    Token_Paragraph = 11,
    Token_Stack = 12,
    Token_Tracking = 13,
    Token_UnderlineStart = 14,
    Token_UnderlineStop = 15,
    Token_Width = 16,
    Token_ParaChange = 17,
    Token_TrueColorChange = 18,
    Token_NonDisplayChar = 19,
};

/// One piece of scanned MText contents: a group brace, a run of text or a format code. Each object writes itself
/// back through the emitter.
class KODB_API CMObject
{
public:
    explicit CMObject(MOBJECT_TYPE type) : mType(type) {}
    virtual ~CMObject() = default;
    CMObject(const CMObject&) = delete;
    CMObject& operator=(const CMObject&) = delete;

    MOBJECT_TYPE Type() const { return mType; }
    void Type(MOBJECT_TYPE type) { mType = type; }

    /// Writes the object as markup. The base writes nothing.
    virtual void Emit(CMEmitter& emitter) const;

private:
    MOBJECT_TYPE mType;
};

class KODB_API CMGroupStart : public CMObject
{
public:
    CMGroupStart() : CMObject(MObject_GroupStart) {}
    void Emit(CMEmitter& emitter) const override;
};

class KODB_API CMGroupStop : public CMObject
{
public:
    CMGroupStop() : CMObject(MObject_GroupStop) {}
    void Emit(CMEmitter& emitter) const override;
};

/// A run of characters exactly as it stands in the contents, escapes included.
class KODB_API CMText : public CMObject
{
public:
    /// Takes the first `length` characters (all of them when the text is shorter).
    CMText(const char16_t* characters, std::int32_t length);

    std::int32_t Length() const { return mLength; }
    /// Cuts the characters to `length` or lets more of the stored string show; never past the string's end.
    void Length(std::int32_t length);
    /// The characters, cut to the length.
    std::u16string_view Text() const;
    /// Stores a new string; the length becomes its length.
    void Text(std::u16string_view characters);

    void Emit(CMEmitter& emitter) const override;

protected:
    CMText(MOBJECT_TYPE type, std::u16string_view characters);

private:
    std::u16string mCharacters;
    std::int32_t mLength = 0;
};

/// A text object that owns a whole string of its own.
class KODB_API CMString : public CMText
{
public:
    explicit CMString(std::u16string_view string);
};

/// A format code. The base class serves the codes that take no argument.
class KODB_API CMToken : public CMObject
{
public:
    explicit CMToken(MTOKEN_TYPE token) : CMObject(MObject_Token), mToken(token) {}

    MTOKEN_TYPE Token() const { return mToken; }
    void Token(MTOKEN_TYPE token) { mToken = token; }

    /// "Token_Alignment" and so on; "Token_None" for a number that names no token.
    static const char16_t* TokenName(std::int32_t token);

    void Emit(CMEmitter& emitter) const override;

private:
    MTOKEN_TYPE mToken;
};

class KODB_API CMTokenInt : public CMToken
{
public:
    CMTokenInt(MTOKEN_TYPE token, std::int32_t value) : CMToken(token), mValue(value) {}
    std::int32_t Value() const { return mValue; }
    void Value(std::int32_t value) { mValue = value; }
    void Emit(CMEmitter& emitter) const override;

private:
    std::int32_t mValue;
};

class KODB_API CMTokenReal : public CMToken
{
public:
    CMTokenReal(MTOKEN_TYPE token, double value) : CMToken(token), mValue(value) {}
    double Value() const { return mValue; }
    void Value(double value) { mValue = value; }
    void Emit(CMEmitter& emitter) const override;

private:
    double mValue;
};

/// A code whose argument is text, kept raw (a font name with its escapes, a stack's text).
class KODB_API CMTokenText : public CMToken
{
public:
    CMTokenText(MTOKEN_TYPE token, const char16_t* characters, std::int32_t length);

    std::int32_t Length() const { return mLength; }
    void Length(std::int32_t length);
    std::u16string_view Text() const;
    void Text(std::u16string_view characters);

    void Emit(CMEmitter& emitter) const override;

private:
    std::u16string mCharacters;
    std::int32_t mLength = 0;
};

/// A double-byte character of a code page written as "\M+" code: the code-page index (1 to 5) and the code.
class KODB_API CMTokenMIF : public CMToken
{
public:
    CMTokenMIF(std::int32_t codePageIndex, char16_t character)
        : CMToken(Token_MIF), mCodePage(codePageIndex), mCharacter(character)
    {}

    std::int32_t CodePage() const { return mCodePage; }
    void CodePage(std::int32_t codePageIndex) { mCodePage = codePageIndex; }
    char16_t MBC() const { return mCharacter; }
    void MBC(char16_t character) { mCharacter = character; }
    /// The code as it is written: "\M+" the index and four upper-case hexadecimal digits.
    std::u16string Text() const;

    void Emit(CMEmitter& emitter) const override;

private:
    std::int32_t mCodePage;
    char16_t mCharacter;
};

/// The paragraph code "\p" as far as the scanner reads it: first and left indent and tab stops.
class KODB_API CMTokenParaChange : public CMToken
{
public:
    static constexpr std::int32_t kMaxTabs = 32;

    CMTokenParaChange() : CMToken(Token_ParaChange) {}

    bool hasFirstIndent() const { return mHasFirstIndent; }
    bool hasLeftIndent() const { return mHasLeftIndent; }
    bool hasTabs() const { return mHasTabs; }
    double FirstIndent() const { return mFirstIndent; }
    void FirstIndent(double value);
    double LeftIndent() const { return mLeftIndent; }
    void LeftIndent(double value);
    std::int32_t TabCount() const { return mTabCount; }
    /// Stores the count (limited to 0 to 32) and marks the tab stops present.
    void TabCount(std::int32_t count);
    /// Tab stop `index`; 0 outside 0 to 31.
    double tab(std::int32_t index) const;
    /// Stores tab stop `index`; an index outside 0 to 31 is ignored.
    void SetTab(std::int32_t index, double value);
    const double* tabs() const { return mTabs; }

    void Emit(CMEmitter& emitter) const override;

private:
    bool mHasFirstIndent = false;
    bool mHasLeftIndent = false;
    bool mHasTabs = false;
    double mFirstIndent = 0.0;
    double mLeftIndent = 0.0;
    double mTabs[kMaxTabs] = {};
    std::int32_t mTabCount = 0;
};

class KODB_API CMTokenAlignment : public CMTokenInt
{
public:
    explicit CMTokenAlignment(std::int32_t value) : CMTokenInt(Token_Alignment, value) {}
};

class KODB_API CMTokenColorChange : public CMTokenInt
{
public:
    explicit CMTokenColorChange(std::int32_t value) : CMTokenInt(Token_ColorChange, value) {}
};

class KODB_API CMTokenTrueColorChange : public CMTokenInt
{
public:
    explicit CMTokenTrueColorChange(std::int32_t value) : CMTokenInt(Token_TrueColorChange, value) {}
};

class KODB_API CMTokenHeight : public CMTokenReal
{
public:
    explicit CMTokenHeight(double value) : CMTokenReal(Token_Height, value) {}
};

class KODB_API CMTokenHeightMultiplier : public CMTokenReal
{
public:
    explicit CMTokenHeightMultiplier(double value) : CMTokenReal(Token_HeightMultiplier, value) {}
};

class KODB_API CMTokenObliqueAngle : public CMTokenReal
{
public:
    explicit CMTokenObliqueAngle(double value) : CMTokenReal(Token_ObliqueAngle, value) {}
};

class KODB_API CMTokenTracking : public CMTokenReal
{
public:
    explicit CMTokenTracking(double value) : CMTokenReal(Token_Tracking, value) {}
};

class KODB_API CMTokenWidth : public CMTokenReal
{
public:
    explicit CMTokenWidth(double value) : CMTokenReal(Token_Width, value) {}
};

class KODB_API CMTokenOverlineStart : public CMToken
{
public:
    CMTokenOverlineStart() : CMToken(Token_OverlineStart) {}
};

class KODB_API CMTokenOverlineStop : public CMToken
{
public:
    CMTokenOverlineStop() : CMToken(Token_OverlineStop) {}
};

class KODB_API CMTokenUnderlineStart : public CMToken
{
public:
    CMTokenUnderlineStart() : CMToken(Token_UnderlineStart) {}
};

class KODB_API CMTokenUnderlineStop : public CMToken
{
public:
    CMTokenUnderlineStop() : CMToken(Token_UnderlineStop) {}
};

class KODB_API CMTokenParagraph : public CMToken
{
public:
    CMTokenParagraph() : CMToken(Token_Paragraph) {}
};

/// "\F": a shape font file, with a character set when the code gives one.
class KODB_API CMTokenFontFile : public CMTokenText
{
public:
    CMTokenFontFile(const char16_t* characters, std::int32_t length) : CMTokenText(Token_FontFile, characters, length)
    {}

    bool hasCharSet() const { return mHasCharSet; }
    std::int32_t CharSet() const { return mCharSet; }
    /// Stores the character set and marks it given.
    void CharSet(std::int32_t charSet)
    {
        mCharSet = charSet;
        mHasCharSet = true;
    }

    void Emit(CMEmitter& emitter) const override;

private:
    bool mHasCharSet = false;
    std::int32_t mCharSet = 0;
};

/// "\f": an outline font by face name, with its options.
class KODB_API CMTokenFontName : public CMTokenText
{
public:
    CMTokenFontName(const char16_t* characters, std::int32_t length) : CMTokenText(Token_FontName, characters, length)
    {}

    std::int32_t CharSet() const { return mCharSet; }
    void CharSet(std::int32_t charSet) { mCharSet = charSet; }
    std::int32_t IsBold() const { return mBold; }
    void IsBold(std::int32_t bold) { mBold = bold; }
    std::int32_t IsItalic() const { return mItalic; }
    void IsItalic(std::int32_t italic) { mItalic = italic; }
    std::int32_t PitchAndFamily() const { return mPitchAndFamily; }
    void PitchAndFamily(std::int32_t pitchAndFamily) { mPitchAndFamily = pitchAndFamily; }

    void Emit(CMEmitter& emitter) const override;

private:
    std::int32_t mCharSet = 0;
    std::int32_t mBold = 0;
    std::int32_t mItalic = 0;
    std::int32_t mPitchAndFamily = 0;
};

/// "\S": stacked text (a fraction, tolerance or superscript), with its size in percent of the text height.
class KODB_API CMTokenStack : public CMTokenText
{
public:
    CMTokenStack(const char16_t* characters, std::int32_t length) : CMTokenText(Token_Stack, characters, length) {}

    std::int32_t Scale() const { return mScale; }
    void Scale(std::int32_t percent) { mScale = percent; }

    void Emit(CMEmitter& emitter) const override;

private:
    std::int32_t mScale = 100;
};

/// Characters that stand in the contents but draw nothing of their own: a line feed, a tab, "\U+" codes and "\X".
class KODB_API CMTokenNonDisplayChar : public CMTokenText
{
public:
    CMTokenNonDisplayChar(const char16_t* characters, std::int32_t length)
        : CMTokenText(Token_NonDisplayChar, characters, length)
    {}
};

/// Each gives the object as the class asked for, or null when it is another kind (or null itself).
KODB_API CMToken* MObjectAsToken(CMObject* object);
KODB_API CMText* MObjectAsText(CMObject* object);
KODB_API CMTokenStack* MObjectAsStack(CMObject* object);
KODB_API CMTokenMIF* MObjectAsMIF(CMObject* object);
KODB_API CMTokenHeightMultiplier* MObjectAsHeightMultiplier(CMObject* object);
KODB_API CMGroupStart* MObjectAsGroupStart(CMObject* object);
KODB_API CMGroupStop* MObjectAsGroupStop(CMObject* object);
