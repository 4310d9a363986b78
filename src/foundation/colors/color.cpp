/*
 * Holds a colour value together with an optional colour name and book name, and translates colours
 * to and from text. The value lives in mEntityColor; the names are heap copies owned by the
 * colour, and mNameFlags tells which of them count as names. The flags matter because
 * colorNameForDisplay parks its text in mColorName without setting one. Standard colour names come
 * from two process-wide tables that setStandardColorNames publishes and that the parsers and the
 * display text read without a lock.
 */
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/formatting/fmtin.h>
#include <kodb/foundation/strings/wide_string.h>
#include <kodb/platform/text/characters.h>

#include "foundation/colors/entity_color_forwarders.h"
#include "foundation/strings/text_copy.h"

#include <algorithm>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr std::u16string_view kUnnamedBook = u"UNNAMED";
// Stands between book and colour name in a dictionary key. A key is split at the first one, so a
// colour name may contain it, but a book name that does will not come back whole.
constexpr char16_t kKeySeparator = u'$';

// A name copied for a colour, given back when a later copy throws: a colour takes its names only once both are made.
using NameCopy = std::unique_ptr<char16_t[]>;

NameCopy copyOfName(const char16_t* name)
{
    return NameCopy(kodb::newTextCopy(name));
}

// The standard colour names, read on any thread. A new set of a table is made whole before it is published, and
// the sets it replaces are kept until the process ends (the engine sets each table once or twice a run), so that a
// name that a reader took stays valid. Sets are published one at a time.
using NameTable = std::array<std::u16string, 9>;
// A pointer is null until its table is first set, and standardColorName then answers with an empty
// text. Readers use only these atomics; the lock is for writers.
std::array<std::atomic<const NameTable*>, 2> gStandardNames{};

std::mutex& namesLock()
{
    static auto* lock = new std::mutex; // never destroyed: names are read until the process ends
    return *lock;
}

// Owns every table ever published. Touch it only with namesLock held, and never remove an entry,
// because pointers into its strings have been handed out. Like the lock, the vector is never
// destroyed.
std::vector<std::unique_ptr<const NameTable>>& namesKept()
{
    static auto* kept = new std::vector<std::unique_ptr<const NameTable>>;
    return *kept;
}

std::size_t lengthOf(const char16_t* text)
{
    return text ? std::char_traits<char16_t>::length(text) : 0;
}

// A null text and an empty one count as equal.
bool sameText(const char16_t* a, const char16_t* b)
{
    return std::u16string_view(a ? a : u"") == std::u16string_view(b ? b : u"");
}

std::u16string decimal(int value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

namespace kodb {

// Splits names at blanks into up to nine entries; what follows the ninth is ignored and entries
// without a word stay empty. "a  b" fills entries 0 and 1 only, as a run of blanks counts as one
// separator. The call replaces the whole table, not just the entries given.
void setStandardColorNames(int table, std::u16string_view names)
{
    if (table < 0 || table > 1)
        return;
    auto made = std::make_unique<NameTable>();
    NameTable& target = *made;
    std::size_t entry = 0;
    std::size_t at = 0;
    while (entry < target.size() && at < names.size()) {
        while (at < names.size() && names[at] == u' ')
            ++at;
        // Without a further blank, find gives npos, which min turns into the end of the text.
        const std::size_t end = std::min(names.find(u' ', at), names.size());
        // Trailing blanks leave end equal to at, and must not use up an entry.
        if (end > at)
            target[entry++] = std::u16string(names.substr(at, end - at));
        at = end;
    }
    std::lock_guard guard(namesLock());
    // The table before stays among the kept ones: a reader may still hold one of its names.
    namesKept().push_back(std::move(made));
    // The release store pairs with the acquire load in standardColorName, so a reader that sees
    // the new pointer also sees its strings complete.
    gStandardNames[table].store(namesKept().back().get(), std::memory_order_release);
}

const char16_t* standardColorName(int table, int entry)
{
    if (table < 0 || table > 1 || entry < 0 || entry > 8)
        return u"";
    const NameTable* names = gStandardNames[table].load(std::memory_order_acquire);
    return names ? (*names)[entry].c_str() : u"";
}

} // namespace kodb

// Reads either a colour index in digits or one of the standard names of table 0. Leading spaces
// are skipped, but trailing ones are not: " 12" gives index 12 and "12 " is refused. Every refusal
// also sets the colour's method to kNone, so the earlier colour value does not survive a failed
// call.
Tarn::ErrorStatus kocmGetColorFromTCIName(KoCmColor& color, const char16_t* name)
{
    auto refuse = [&color] {
        (void)color.setColorMethod(KoCmEntityColor::kNone);
        return Tarn::eBadColor;
    };
    if (!name)
        return refuse();
    std::u16string_view text(name);
    while (!text.empty() && kodb::text::isSpace(text.front()))
        text.remove_prefix(1);
    if (!text.empty() && kodb::text::isDigit(text.front())) {
        int index = 0;
        for (char16_t c : text) {
            if (!kodb::text::isDigit(c))
                return refuse();
            index = index * 10 + kodb::text::digitValue(c);
            // Checked after each digit and not once at the end, so that a long row of digits is
            // refused before index can overflow.
            if (index > KoCmEntityColor::kACIbyLayer)
                return refuse();
        }
        (void)color.setColorIndex(static_cast<std::uint16_t>(index));
        return Tarn::eOk;
    }
    // The test for an empty text is needed because all_of is true for an empty range.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char16_t c) { return kodb::text::isAlpha(c); }))
        return refuse();
    const std::u16string word(text);
    for (int entry = 0; entry < 9; ++entry) {
        const char16_t* standard = kodb::standardColorName(0, entry);
        // Entries that were never set are empty and are skipped. Entries 0 to 7 are their own
        // colour index, while entry 8 stands for the by-layer index.
        if (standard[0] && koStricmp(word.c_str(), standard) == 0) {
            (void)color.setColorIndex(static_cast<std::uint16_t>(entry == 8 ? KoCmEntityColor::kACIbyLayer : entry));
            return Tarn::eOk;
        }
    }
    return refuse();
}

Tarn::ErrorStatus kocmGetColorFromRGBName(KoCmColor& color, const char16_t* text)
{
    std::int32_t red = -1, green = -1, blue = -1;
    // Catches a character behind the third number. "10,20,30" fills three values and passes;
    // "10,20,30x" fills four and is refused.
    char16_t after = 0;
    // Keeps the casts below from wrapping: 256 would otherwise turn into 0.
    const auto inRange = [](std::int32_t v) { return v >= 0 && v <= 255; };
    if (!text || asscanf(text, u"%d,%d,%d%c", &red, &green, &blue, &after) != 3 || !inRange(red) || !inRange(green) ||
        !inRange(blue)) {
        (void)color.setColorMethod(KoCmEntityColor::kNone);
        return Tarn::eBadColor;
    }
    return color.setRGB(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                        static_cast<std::uint8_t>(blue));
}

// The array must have room for nine pointers. They point into the published tables, so the caller
// must not free them; a later change of the names does not alter texts already fetched.
void kocmGetLocalizedColorNames(const char16_t* names[9])
{
    for (int entry = 0; entry < 9; ++entry)
        names[entry] = kodb::standardColorName(0, entry);
}

char16_t* KoCmColor::duplicateName(std::u16string_view name)
{
    return kodb::newTextCopy(name);
}

KoCmColor::KoCmColor(const KoCmColor& other) : mEntityColor(other.mEntityColor), mNameFlags(other.mNameFlags)
{
    if (other.mColorName || other.mBookName)
        copyNamesOf(other);
}

// For a colour that holds no names yet, as it frees nothing. The first copy waits in a NameCopy
// because a constructor that throws gets no destructor call, and a bare pointer would then leak.
void KoCmColor::copyNamesOf(const KoCmColor& other)
{
    NameCopy colorName = copyOfName(other.mColorName);
    mBookName = kodb::newTextCopy(other.mBookName);
    mColorName = colorName.release();
}

KoCmColor::KoCmColor(const KoCmColorBase& other)
{
    (void)mEntityColor.setColor(other.color());
    takeNames(other.hasColorName() ? other.colorName() : nullptr, other.hasBookName() ? other.bookName() : nullptr);
}

// The short path tests the pointers, not the flags: a display text may sit in mColorName with no
// flag set, and then it has to be freed or copied as well.
KoCmColor& KoCmColor::operator=(const KoCmColor& other)
{
    // Most colours carry no names: they copy as their value alone.
    if (!mColorName && !mBookName && !other.mColorName && !other.mBookName) {
        mEntityColor = other.mEntityColor;
        mNameFlags = other.mNameFlags;
        return *this;
    }
    return assignWithNames(other);
}

KoCmColor& KoCmColor::assignWithNames(const KoCmColor& other)
{
    if (this != &other) {
        // Both copies are made before anything changes, so if one throws this colour still has its
        // old value and names.
        NameCopy colorName = copyOfName(other.mColorName);
        NameCopy bookName = copyOfName(other.mBookName);
        mEntityColor = other.mEntityColor;
        freeNames();
        mColorName = colorName.release();
        mBookName = bookName.release();
        mNameFlags = other.mNameFlags;
    }
    return *this;
}

KoCmColor& KoCmColor::operator=(const KoCmColorBase& other)
{
    if (this == &other)
        return *this;
    // A display text left in mColorName may stay here, since without its flag it is not a name and
    // colorNameForDisplay makes it anew.
    if (mNameFlags == 0 && !other.hasColorName() && !other.hasBookName()) {
        (void)mEntityColor.setColor(other.color());
        return *this;
    }
    // The other may hand out names that this colour holds.
    NameCopy colorName = copyOfName(other.hasColorName() ? other.colorName() : nullptr);
    NameCopy bookName = copyOfName(other.hasBookName() ? other.bookName() : nullptr);
    (void)mEntityColor.setColor(other.color());
    freeNames();
    mColorName = colorName.release();
    mBookName = bookName.release();
    mNameFlags = (mColorName ? kHasColorName : 0) | (mBookName ? kHasBookName : 0);
    return *this;
}

KoCmColor::~KoCmColor()
{
    freeNames();
}

void KoCmColor::takeNames(const char16_t* colorName, const char16_t* bookName)
{
    NameCopy newColorName = copyOfName(colorName);
    NameCopy newBookName = copyOfName(bookName);
    freeNames();
    mColorName = newColorName.release();
    mBookName = newBookName.release();
    mNameFlags = (mColorName ? kHasColorName : 0) | (mBookName ? kHasBookName : 0);
}

// Leaves mNameFlags as it was, so a caller that keeps the colour alive must set the flags
// afterwards.
void KoCmColor::freeNames()
{
    delete[] mColorName;
    delete[] mBookName;
    mColorName = nullptr;
    mBookName = nullptr;
}

// Names are compared only where their flag is set, so having asked one of two equal colours for
// its display text does not make them differ.
bool KoCmColor::operator==(const KoCmColor& other) const
{
    if (mEntityColor.color() != other.mEntityColor.color() || mNameFlags != other.mNameFlags)
        return false;
    if ((mNameFlags & kHasColorName) && !sameText(mColorName, other.mColorName))
        return false;
    return !(mNameFlags & kHasBookName) || sameText(mBookName, other.mBookName);
}

bool KoCmColor::operator==(const KoCmColorBase& other) const
{
    if (color() != other.color() || hasColorName() != other.hasColorName() || hasBookName() != other.hasBookName())
        return false;
    if (hasColorName() && !sameText(colorName(), other.colorName()))
        return false;
    return !hasBookName() || sameText(bookName(), other.bookName());
}

KODB_ENTITY_COLOR_FORWARDERS(KoCmColor, mEntityColor)

bool KoCmColor::isByLayer() const
{
    // By layer can be expressed in two ways, as a method of its own or as an index with a reserved
    // value, and both must count. By block and foreground work alike.
    return mEntityColor.isByLayer() || (isByTCI() && mEntityColor.colorIndex() == KoCmEntityColor::kACIbyLayer);
}

bool KoCmColor::isByBlock() const
{
    return mEntityColor.isByBlock() || (isByTCI() && mEntityColor.colorIndex() == KoCmEntityColor::kACIbyBlock);
}

bool KoCmColor::isForeground() const
{
    return mEntityColor.isForeground() || (isByTCI() && mEntityColor.colorIndex() == KoCmEntityColor::kACIforeground);
}

bool KoCmColor::isNone() const
{
    return mEntityColor.isNone();
}

Tarn::ErrorStatus KoCmColor::setColor(std::uint32_t color)
{
    // The value is tried on a spare colour first, so a refused one leaves this colour unchanged.
    KoCmEntityColor candidate;
    if (candidate.setColor(color) != Tarn::eOk)
        return Tarn::eInvalidInput;
    mEntityColor = candidate;
    return Tarn::eOk;
}

std::uint16_t KoCmColor::colorIndex() const
{
    return static_cast<std::uint16_t>(mEntityColor.colorIndex());
}

Tarn::ErrorStatus KoCmColor::setColorIndex(std::uint16_t index)
{
    // The cast lets a negative index pass through the unsigned parameter: 65529 arrives as -7, and
    // colorIndex turns -7 back into 65529.
    return mEntityColor.setColorIndex(static_cast<std::int16_t>(index));
}

// A book name needs a colour name with it. The check comes before any change, so a refused call
// keeps the old names.
Tarn::ErrorStatus KoCmColor::setNames(const char16_t* colorName, const char16_t* bookName)
{
    if (lengthOf(bookName) > 0 && lengthOf(colorName) == 0)
        return Tarn::eInvalidKey;
    // Copy first: either name may be one that this colour holds.
    NameCopy newColorName = copyOfName(colorName);
    NameCopy newBookName = copyOfName(bookName);
    freeNames();
    mColorName = newColorName.release();
    mBookName = newBookName.release();
    mNameFlags = (mColorName ? kHasColorName : 0) | (mBookName ? kHasBookName : 0);
    return Tarn::eOk;
}

const char16_t* KoCmColor::colorName() const
{
    // The flag is tested because mColorName may hold only a display text.
    return (mNameFlags & kHasColorName) ? mColorName : nullptr;
}

const char16_t* KoCmColor::bookName() const
{
    return mBookName;
}

bool KoCmColor::hasColorName() const
{
    return (mNameFlags & kHasColorName) != 0;
}

bool KoCmColor::hasBookName() const
{
    return (mNameFlags & kHasBookName) != 0;
}

// A real name is returned as it stands; otherwise a text is made from the colour value. The colour
// owns the result, which lasts until its names are changed, a display text is made again or the
// colour is destroyed.
const char16_t* KoCmColor::colorNameForDisplay()
{
    if ((mNameFlags & kHasColorName) && mColorName)
        return mColorName;
    std::u16string text;
    switch (colorMethod()) {
    case KoCmEntityColor::kByLayer: text = kodb::standardColorName(0, 8); break;
    case KoCmEntityColor::kByBlock: text = kodb::standardColorName(0, 0); break;
    case KoCmEntityColor::kByColor: text = decimal(red()) + u"," + decimal(green()) + u"," + decimal(blue()); break;
    case KoCmEntityColor::kByTCI: {
        const int index = mEntityColor.colorIndex();
        // A negative index is shown like its positive twin: -3 gives the name of entry 3. From 8
        // to 255 the number itself is shown, and above that "Unknown".
        const int magnitude = index < 0 ? -index : index;
        if (magnitude > 255)
            text = u"Unknown";
        else if (magnitude <= 7)
            text = kodb::standardColorName(0, magnitude);
        else
            text = decimal(magnitude);
        break;
    }
    case KoCmEntityColor::kForeground: text = u"Foreground"; break;
    case KoCmEntityColor::kNone: break;
    default: text = u"Unknown"; break;
    }
    // The text is kept in the name's place without making it a name.
    delete[] mColorName;
    mColorName = kodb::newTextCopy(std::u16string_view(text));
    return mColorName;
}

// Counts characters without the terminator, and is 0 for a colour without a name. A colour named
// RED with no book gives 7 + 1 + 3 = 11, for "UNNAMED$RED". Keep it in step with getDictionaryKey,
// whose overload without a size relies on it.
int KoCmColor::dictionaryKeyLength() const
{
    if (lengthOf(colorName()) == 0)
        return 0;
    const std::size_t book = mBookName ? lengthOf(mBookName) : kUnnamedBook.size();
    return static_cast<int>(book + 1 + lengthOf(mColorName));
}

void KoCmColor::getDictionaryKey(char16_t* key, std::size_t size) const
{
    if (!key || size == 0)
        return;
    std::u16string text;
    if (lengthOf(colorName()) > 0) {
        text = mBookName ? std::u16string(mBookName) : std::u16string(kUnnamedBook);
        text += kKeySeparator;
        text += mColorName;
    }
    // One place is kept for the terminator, and a key that is too long is cut: "UNNAMED$RED" into
    // a size of 5 becomes "UNNA".
    const std::size_t count = std::min(text.size(), size - 1);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), key);
    key[count] = u'\0';
}

// The buffer must hold dictionaryKeyLength() + 1 characters. For a colour without a name, only the
// terminator is written.
void KoCmColor::getDictionaryKey(char16_t* key) const
{
    getDictionaryKey(key, static_cast<std::size_t>(dictionaryKeyLength()) + 1);
}

// The reverse of getDictionaryKey: "A$B$C" gives book "A" and colour name "B$C". A null key or one
// without a separator is refused, and the names stay as they were.
Tarn::ErrorStatus KoCmColor::setNamesFromDictionaryKey(const char16_t* key)
{
    const std::u16string_view text(key ? key : u"");
    const std::size_t separator = text.find(kKeySeparator);
    if (separator == std::u16string_view::npos)
        return Tarn::eInvalidKey;
    // Copied into strings because setNames needs terminated text, which a piece of a view is not.
    const std::u16string book(text.substr(0, separator));
    const std::u16string name(text.substr(separator + 1));
    return setNames(name.c_str(), book == kUnnamedBook ? nullptr : book.c_str());
}

// Gives the same text for every colour, in a new array that becomes the caller's. Whatever text
// pointed to before is overwritten, not freed.
Tarn::ErrorStatus KoCmColor::getDescription(char16_t*& text) const
{
    text = kodb::newTextCopy(std::u16string_view(u"Tarnkit Color Index"));
    return Tarn::eOk;
}

void KoCmColor::setComplexColor(const KoCmComplexColor*) {}

KoDmColor::~KoDmColor() = default;
