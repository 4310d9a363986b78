#pragma once

#include <kodb/platform/export.h>
#include <kodb/text/markup/markup_objects.h>

#include <cstdint>
#include <memory>
#include <vector>

/// An ordered list of markup objects that owns them.
class KODB_API CMObArray
{
public:
    CMObArray() = default;
    virtual ~CMObArray();
    CMObArray(const CMObArray&) = delete;
    CMObArray& operator=(const CMObArray&) = delete;

    std::int32_t Count() const { return static_cast<std::int32_t>(mObjects.size()); }
    /// The object at `index`; null outside 0 to Count() - 1 and for an empty slot.
    CMObject* Obj(std::int32_t index) const;
    /// Stores `object` at `index` and takes it over. An index at or past the end grows the list (slots between
    /// stay null); one inside replaces the object there, which is deleted. A negative index deletes `object`.
    void Obj(std::int32_t index, CMObject* object);
    /// Appends `object` and takes it over.
    void AddObj(CMObject* object) { Obj(Count(), object); }
    /// Deletes `count` objects from `index` on and closes the gap; a range outside the list is cut to it.
    void removeObj(std::int32_t index, std::int32_t count = 1);
    /// Deletes every object.
    void Empty() { mObjects.clear(); }

protected:
    /// Takes the object at `index` out of its slot, which stays and becomes null; null outside the list.
    CMObject* detachObj(std::int32_t index);

private:
    std::vector<std::unique_ptr<CMObject>> mObjects;
};

/// Splits MText contents into text runs, format codes and group braces. It reads only the codes that it knows:
/// the first backslash code of any other kind ends the scan, and Scan's count tells how far it got.
class KODB_API CMScanner : public CMObArray
{
public:
    /// Empties the list and scans the zero-terminated `text`. Returns the number of characters consumed; a null
    /// text gives an empty list and 0.
    std::int32_t Scan(const char16_t* text);

    /// Folds each scaled stack, written as '{\H' multiplier 'x;\S' text ';}', back into one stack token whose scale
    /// is the multiplier in percent.
    void ReduceObjects();

protected:
    /// Each appends at most one object for the code or text at `p` and returns the characters consumed, 0 when
    /// nothing matches there. Neither reads past the terminator.
    std::int32_t ScanToken(const char16_t* p);
    std::int32_t ScanText(const char16_t* p);

    /// Digits, then an optional ";".
    static std::int32_t ScanInt(const char16_t* p, std::int32_t& value);
    /// An optional "-", digits, an optional fraction, an optional "x" (reported) and an optional ";".
    static std::int32_t ScanReal(const char16_t* p, double& value, bool& isMultiplier);
    static std::int32_t ScanReal(const char16_t* p, double& value);
    /// Digits into a 32-bit value that wraps on overflow.
    static std::int32_t ScanDigits(const char16_t* p, std::int32_t& value);
    /// The length of a name up to the end, `terminator` or ";"; a backslash carries the character after it.
    static std::int32_t ScanTextLength(const char16_t* p, char16_t terminator, std::int32_t& length);
    static std::int32_t ScanTextLength(const char16_t* p, std::int32_t& length);
    static std::int32_t ScanDelim(const char16_t* p) { return *p == u';' ? 1 : 0; }
    static std::int32_t ScanMinus(const char16_t* p) { return *p == u'-' ? 1 : 0; }
    static std::int32_t ScanMultiplier(const char16_t* p) { return *p == u'x' || *p == u'X' ? 1 : 0; }

private:
    std::int32_t scanFontName(const char16_t* p);
    std::int32_t scanFontFile(const char16_t* p);
    std::int32_t scanParaChange(const char16_t* p);
    std::int32_t scanStack(const char16_t* p);
    std::int32_t scanUnicode(const char16_t* p);
};

/// True when `text` starts a multibyte-character code: a backslash, "M" or "m", "+", a code-page index of 1 to 5
/// and four hexadecimal digits that give the character's code in that code page. Either output may be null.
KODB_API bool getMIF(const char16_t* text, std::int32_t* codePageIndex, char16_t* character);

/// The character that the text at `position` stands for, moving `position` past it: a "\U+" code, a
/// multibyte-character code that its code page converts, else the character itself (a backslash included).
KODB_API char16_t DecodeMTextChar(const char16_t*& position);
