/*
 * Reads linetype definitions from a text file into the members of LinetypeFiling. A caller opens
 * the file with ln_llopen, moves to a header line with fi_fnd and then lets getRecord parse the
 * pattern that follows it. The methods share the file position, the current line and the header
 * fields, so getRecord has to come directly after a successful search. Parsing steps report
 * trouble through fail, which stores a text that getRecord prints once. Numbers are checked before
 * they are stored, and the pattern as a whole is checked at the end.
 */
#include <kodb/foundation/basics/assertions.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/foundation/strings/wildcard.h>
#include <kodb/platform/text/code_page_table.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/storage/files/text_files.h>
#include <kodb/symbols/linetypes/linetype_filing.h>
#include <kodb/symbols/tables/symbol_names.h>

#include "foundation/strings/ascii_case.h"
#include "runtime/host/find_file.h"
#include "symbols/linetypes/messages.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Rotations stand in the file in degrees and are kept in radians; the factor is pi / 180.
constexpr double kDegreesToRadians = 0.017453292519943295;

std::u16string message(kodb::MessageId id)
{
    return kodb::messageText(id);
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

/// Reads a number as the scan "%lf%n%c" does: blanks, then a double; `scanned` tells whether one was read, and
/// the character after it is the separator (0 at the end).
bool scanNumber(const char16_t*& cursor, double& value, char16_t& separator)
{
    while (isBlank(*cursor))
        ++cursor;
    // The copy stops at the first non-ASCII character and at 64 characters. One char stands for
    // one char16_t, so the count that strtod used also moves the original cursor.
    std::string narrow;
    for (const char16_t* p = cursor; *p != 0 && *p < 128 && narrow.size() < 64; ++p)
        narrow.push_back(static_cast<char>(*p));
    char* end = nullptr;
    value = std::strtod(narrow.c_str(), &end);
    const auto used = static_cast<std::size_t>(end - narrow.c_str());
    // strtod also accepts words such as "inf" and returns infinity on overflow; neither may become
    // a length. For "-.25,.5" it uses 4 characters, giving -0.25 with ',' as the separator.
    if (used == 0 || !std::isfinite(value))
        return false;
    cursor += used;
    separator = *cursor;
    return true;
}

// The option letters of parse_transform are the first characters of message texts, so editing
// those messages changes what the parser accepts.
char16_t keyOf(kodb::MessageId id)
{
    const char16_t* text = kodb::messageText(id);
    return text[0];
}

} // namespace

LinetypeFiling::LinetypeFiling(KoDbDatabase* database) : mDatabase(database) {}

LinetypeFiling::~LinetypeFiling()
{
    closeFile();
}

// Returns 0 on success and 1 on failure, the reverse of the other int methods here. A failed call
// leaves a file that was open before in place, since the members change only once the new one is
// open.
int LinetypeFiling::ln_llopen(std::int32_t flags, const char16_t* fileName)
{
    if (fileName == nullptr || *fileName == 0)
        return 1;
    std::u16string name = fileName;
    if ((flags & kKeepExtension) == 0) {
        // A dot counts as an extension only after the last slash: "types" becomes "types.lin",
        // "dir.v2/types" becomes "dir.v2/types.lin", and "types.txt" stays.
        const auto slash = name.find_last_of(u"/\\");
        const auto dot = name.find_last_of(u'.');
        if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash))
            name += u".lin";
    }
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host == nullptr)
        return 1;
    char16_t found[260] = {};
    if (kodb::findHostFile(*host, found, 260, name.c_str(), nullptr, KoDb::kDefaultFile) != Tarn::eOk)
        return 1;
    auto file = std::make_unique<KoInputFile>(4096);
    if (file->open(found) != 0)
        return 1;
    mFile = std::move(file);
    // At most 259 characters are taken, the size of the buffer less its closing zero.
    mFilePath.assign(found,
                     std::char_traits<char16_t>::length(found) > 259 ? 259 : std::char_traits<char16_t>::length(found));
    // Needs mFile and mFilePath to be set, since it reads lines from the one and names the other
    // in warnings.
    mCodePage = get_code_page_id();
    mFile->setCodePage(static_cast<std::int32_t>(mCodePage));
    // The search for the code page has consumed lines; going back lets the first definition be
    // read again, now in the right code page.
    mFile->seek(0);
    mLineNumber = 0;
    return 0;
}

std::uint32_t LinetypeFiling::get_code_page_id()
{
    // The leading comment lines may name the file's code page; without a marker the host's is taken.
    std::u16string line;
    // The first line without a ';' ends the search, so a marker further down, among the
    // definitions, is not seen.
    while (readRawLine(line) != 0 && line.find(u';') != std::u16string::npos) {
        if (line.size() > kMaxLine) {
            // Lines are not counted during this search, hence the line number 0 in the warning.
            if (!mQuiet)
                koutPrintf(kodb::messageText(kodb::msg::linetypeLineTooLong), 0, mFilePath.c_str(), kMaxLine);
            continue;
        }
        const auto marker = line.find(u"[CODE_PAGE]");
        if (marker == std::u16string::npos)
            continue;
        // 11 is the length of "[CODE_PAGE]"; the name is the run of non-blank characters after it.
        std::size_t start = marker + 11;
        while (start < line.size() && isBlank(line[start]))
            ++start;
        std::size_t end = start;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        // The first marker decides; one that names no known code page leaves the host's.
        code_page_id id{};
        if (KoCodePage::getCodePageIdFromName(id, line.substr(start, end - start).c_str()))
            return KoCodePage::CodePageIdToCodePage(id);
        break;
    }
    return kodb::systemCodePage();
}

// Does no harm when no file is open, so the destructor can call it at any time. The remembered
// header position goes back to -1, as it has no meaning without its file.
void LinetypeFiling::closeFile()
{
    if (mFile != nullptr)
        (void)mFile->close();
    mFile.reset();
    recordLinePos = -1;
    mLineNumber = 0;
}

int LinetypeFiling::readRawLine(std::u16string& line)
{
    line.clear();
    if (mFile == nullptr)
        return 0;
    char16_t chunk[kMaxLine + 3];
    bool any = false;
    // A line longer than the buffer arrives in several chunks, which are joined until the line
    // feed. The caller so sees the true length and can skip the whole line instead of parsing its
    // tail as a new one.
    while (mFile->getString(chunk, kMaxLine + 3) != nullptr) {
        any = true;
        line += chunk;
        if (!line.empty() && line.back() == u'\n')
            break;
    }
    while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r'))
        line.pop_back();
    // `any` tells an empty line, which returns 1, from the end of the file, which returns 0.
    return any ? 1 : 0;
}

// Moves to the next usable line, without comment or trailing blanks. A `lead` of 0 takes any such
// line, another value only lines that begin with it. For '*' the line is also split into
// mHeaderName and mHeaderDescription. Returns 0 at the end of the file.
int LinetypeFiling::getLine(bool rememberPosition, char16_t lead)
{
    for (;;) {
        // Taken before the read, so that after a match recordLinePos is the start of the header
        // line, not of the line after it.
        if (rememberPosition && mFile != nullptr)
            recordLinePos = mFile->tell();
        if (readRawLine(mLine) == 0)
            return 0;
        ++mLineNumber;
        // The length is tested before the comment is cut off, so a long comment also makes the
        // line too long.
        if (mLine.size() > kMaxLine) {
            if (!mQuiet)
                koutPrintf(kodb::messageText(kodb::msg::linetypeLineTooLong), mLineNumber, mFilePath.c_str(), kMaxLine);
            continue;
        }
        const auto comment = mLine.find(u';');
        if (comment != std::u16string::npos)
            mLine.erase(comment);
        while (!mLine.empty() && isBlank(mLine.back()))
            mLine.pop_back();
        if (mLine.empty())
            continue;
        if (lead == 0)
            return 1;
        // Only the first column counts; an indented '*' does not start a header.
        if (mLine[0] != lead)
            continue;
        if (lead != u'*')
            return 1;
        std::u16string header = mLine.substr(1);
        // The conversion works in place on a zero-terminated buffer, so a zero is added for it and
        // the string is then cut back to the converted length.
        header.push_back(0);
        (void)convertFromMIFCIF(header.data());
        header.resize(std::char_traits<char16_t>::length(header.c_str()));
        const auto comma = header.find(u',');
        // "*DASH2 ,Half size" gives the name "DASH2" and the description "Half size". Without a
        // comma the whole text is the name and the description is empty.
        mHeaderName = header.substr(0, comma);
        mHeaderDescription = comma == std::u16string::npos ? std::u16string() : header.substr(comma + 1);
        while (!mHeaderName.empty() && isBlank(mHeaderName.back()))
            mHeaderName.pop_back();
        if (mHeaderName.size() >= 256 || kodb::validateSymbolName(mHeaderName.c_str(), 0) != Tarn::eOk) {
            if (!mQuiet)
                koutPrintf(kodb::messageText(kodb::msg::linetypeBadName), mLineNumber, mFilePath.c_str());
            // A header with a bad name is passed over, and its pattern line with it, since that
            // does not begin with '*'.
            continue;
        }
        return 1;
    }
}

// Finds the next header whose name matches, by wildcard or exactly but for ASCII case. With
// `fromStart` false it goes on from the current position, so repeated calls step through all
// matches. On success the file stands just after the header, where getRecord expects it.
int LinetypeFiling::fi_fnd(const char16_t* name, bool wildcard, bool fromStart)
{
    if (mFile == nullptr || name == nullptr)
        return 0;
    if (fromStart) {
        mFile->seek(0);
        mLineNumber = 0;
    }
    while (getLine(true, u'*') != 0) {
        const bool match =
            wildcard ? wcmatch(mHeaderName.c_str(), name, true, false) : kodb::equalsAsciiNoCase(mHeaderName, name);
        if (match)
            return 1;
    }
    return 0;
}

// Clears what the previous definition left behind, including the running total of text characters,
// which parse_text only adds to.
void LinetypeFiling::resetDefinition()
{
    mElements = {};
    mDashCount = 0;
    mPatternLength = 0.0;
    textChars = 0;
    mAlignment = u'A';
}

// Always returns false, so that a parsing step can store its message and give up in one statement.
bool LinetypeFiling::fail(std::u16string text)
{
    mErrorText = std::move(text);
    return false;
}

// Runs before the dash is stored: `index` is the slot about to be written, and the limit stops a
// write past the last one. The separator must follow the number directly, with 0 standing for the
// end of the line.
bool LinetypeFiling::checkDashSpec(int scanned, char16_t separator, int index)
{
    if (scanned == 0)
        return fail(message(kodb::msg::linetypeDashNotNumber));
    if (separator != 0 && separator != u',')
        return fail(message(kodb::msg::linetypeDashBadSeparator));
    if (index >= kMaxDashes)
        return fail(KoString().format(kodb::messageText(kodb::msg::linetypeTooManyElements), kMaxDashes).kwszPtr());
    return true;
}

// Reads a quoted text and its style name for the dash at `index`. On success `cursor` is past the
// ',' or ']' that ended the style name, and `terminator` says which it was, so the caller knows
// whether options follow.
bool LinetypeFiling::parse_text(const char16_t*& cursor, int index, char16_t& terminator)
{
    // cursor stands after the opening quote.
    const char16_t* close = cursor;
    while (*close != 0 && *close != u'"')
        ++close;
    if (*close == 0)
        return fail(message(kodb::msg::linetypeTextNotClosed));
    std::u16string text(cursor, close);
    if (text.empty())
        return fail(message(kodb::msg::linetypeTextEmpty));
    // Each text is charged one extra character for its closing zero, so "HW" costs 3 of the total
    // shared by all texts of the definition.
    if (textChars + static_cast<std::int32_t>(text.size()) + 1 > kMaxTextChars)
        return fail(message(kodb::msg::linetypeTextsTooLong));
    Element& element = mElements[static_cast<std::size_t>(index)];
    element.text = text;
    textChars += static_cast<std::int32_t>(text.size()) + 1;
    cursor = close + 1;
    if (*cursor != u',')
        return fail(message(kodb::msg::linetypeCommaAfterText));
    ++cursor;
    while (isBlank(*cursor))
        ++cursor;
    if (*cursor == 0 || *cursor == u']' || *cursor == u',')
        return fail(message(kodb::msg::linetypeTextStyleMissing));
    // Makes sure that a ']' lies ahead; the loop below looks for only ',' and ']' and would
    // otherwise run past the end of the line.
    if (std::char_traits<char16_t>::find(cursor, std::char_traits<char16_t>::length(cursor), u']') == nullptr)
        return fail(message(kodb::msg::linetypeTextNotEnded));
    const char16_t* end = cursor;
    while (*end != u',' && *end != u']')
        ++end;
    element.styleName.assign(cursor, end);
    while (!element.styleName.empty() && isBlank(element.styleName.back()))
        element.styleName.pop_back();
    terminator = *end;
    cursor = end + 1;
    element.shapeNumber = 0;
    // setLtText gets only the index, so the text, style name and shape number have to be in the
    // element by now. The flag that marks a text element is added only if it succeeds.
    if (!setLtText(index))
        return false;
    element.elementFlags = static_cast<std::uint8_t>(element.elementFlags | kTextElement);
    return true;
}

// The counterpart of parse_text for an unquoted name. The part after the comma goes into
// styleName, the field that holds the text style for texts, and `cursor` and `terminator` are left
// in the same way.
bool LinetypeFiling::parse_shape(const char16_t*& cursor, int index, char16_t& terminator, bool shapeOption)
{
    const char16_t* comma = cursor;
    while (*comma != 0 && *comma != u',')
        ++comma;
    if (*comma == 0)
        return fail(message(kodb::msg::linetypeShapeWithoutFile));
    std::u16string shapeName(cursor, comma);
    // Blanks around a shape name are dropped, while those inside the quotes of a text are kept as
    // part of it.
    while (!shapeName.empty() && isBlank(shapeName.back()))
        shapeName.pop_back();
    while (!shapeName.empty() && isBlank(shapeName.front()))
        shapeName.erase(0, 1);
    if (shapeName.empty())
        return fail(message(kodb::msg::linetypeShapeNameEmpty));
    cursor = comma + 1;
    while (isBlank(*cursor))
        ++cursor;
    if (*cursor == 0)
        return fail(message(kodb::msg::linetypeShapeFileMissing));
    // As in parse_text, this guarantees that the loop below stops within the line.
    if (std::char_traits<char16_t>::find(cursor, std::char_traits<char16_t>::length(cursor), u']') == nullptr)
        return fail(message(kodb::msg::linetypeShapeNotEnded));
    const char16_t* end = cursor;
    while (*end != u',' && *end != u']')
        ++end;
    Element& element = mElements[static_cast<std::size_t>(index)];
    element.shapeName = shapeName;
    element.styleName.assign(cursor, end);
    while (!element.styleName.empty() && isBlank(element.styleName.back()))
        element.styleName.pop_back();
    terminator = *end;
    cursor = end + 1;
    // The names are stored before this call, which is told only the index; a failure leaves the
    // shape flag unset.
    if (!setLtShape(index, shapeOption))
        return false;
    element.elementFlags = static_cast<std::uint8_t>(element.elementFlags | kShapeElement);
    return true;
}

// Reads the "key = number" options after a style name until the closing ']', which it consumes.
// Options may come in any order, and those left out keep the defaults that getRecord has set.
bool LinetypeFiling::parse_transform(const char16_t*& cursor, int index)
{
    Element& element = mElements[static_cast<std::size_t>(index)];
    struct Kind
    {
        // Each option has two accepted key letters, its own two error texts, and a slot that picks
        // the field in the switch below.
        kodb::MessageId upperKey, lowerKey, badNumber, noEquals;
        int slot;
    };
    static const Kind kinds[] = {
        {kodb::msg::linetypeKeyRelativeUpper, kodb::msg::linetypeKeyRelativeLower,
         kodb::msg::linetypeBadRelativeRotation, kodb::msg::linetypeRelativeWithoutEquals, 0},
        {kodb::msg::linetypeKeyAbsoluteUpper, kodb::msg::linetypeKeyAbsoluteLower,
         kodb::msg::linetypeBadAbsoluteRotation, kodb::msg::linetypeAbsoluteWithoutEquals, 1},
        {kodb::msg::linetypeKeyScaleUpper, kodb::msg::linetypeKeyScaleLower, kodb::msg::linetypeBadScale,
         kodb::msg::linetypeScaleWithoutEquals, 2},
        {kodb::msg::linetypeKeyOffsetXUpper, kodb::msg::linetypeKeyOffsetXLower, kodb::msg::linetypeBadOffsetX,
         kodb::msg::linetypeOffsetXWithoutEquals, 3},
        {kodb::msg::linetypeKeyOffsetYUpper, kodb::msg::linetypeKeyOffsetYLower, kodb::msg::linetypeBadOffsetY,
         kodb::msg::linetypeOffsetYWithoutEquals, 4},
    };
    for (;;) {
        while (isBlank(*cursor))
            ++cursor;
        if (*cursor == u']') {
            ++cursor;
            return true;
        }
        // Commas are simply skipped, so one before the ']' does no harm.
        if (*cursor == u',') {
            ++cursor;
            continue;
        }
        if (*cursor == 0)
            return fail(message(kodb::msg::linetypeUnknownTransform));
        const Kind* kind = nullptr;
        for (const Kind& candidate : kinds)
            if (*cursor == keyOf(candidate.upperKey) || *cursor == keyOf(candidate.lowerKey))
                kind = &candidate;
        if (kind == nullptr)
            return fail(message(kodb::msg::linetypeUnknownTransform));
        ++cursor;
        while (isBlank(*cursor))
            ++cursor;
        if (*cursor != u'=')
            return fail(message(kind->noEquals));
        ++cursor;
        double value = 0.0;
        char16_t after = 0;
        // `after` is not needed: the cursor stands on that character, and the next round of the
        // loop judges it.
        if (!scanNumber(cursor, value, after))
            return fail(message(kind->badNumber));
        switch (kind->slot) {
        case 0: element.rotation = value * kDegreesToRadians; break;
        // Both kinds of rotation share one field, and only the flag tells an absolute angle from a
        // relative one. A value of 90 is stored as about 1.5708.
        case 1:
            element.rotation = value * kDegreesToRadians;
            element.elementFlags = static_cast<std::uint8_t>(element.elementFlags | kAbsoluteRotation);
            break;
        case 2: element.scale = value; break;
        case 3: element.offsetX = value; break;
        default: element.offsetY = value; break;
        }
    }
}

// Judges the pattern as a whole once its elements are read. mDashCount and mPatternLength are set
// only after all checks, so a refused pattern leaves both at the zero from resetDefinition.
bool LinetypeFiling::setPatternDashCount(int count)
{
    // A length of zero is a dot, and two dots in a row are refused; starting at 1 gives each
    // element a predecessor.
    for (int i = 1; i < count; ++i)
        if (mElements[static_cast<std::size_t>(i)].dashLength == 0.0 &&
            mElements[static_cast<std::size_t>(i - 1)].dashLength == 0.0)
            return fail(message(kodb::msg::linetypeTwoDots));
    if (count < 2 || count > kMaxDashes)
        return fail(KoString().format(kodb::messageText(kodb::msg::linetypeBadDashCount), kMaxDashes).kwszPtr());
    // Only a negative first length is a gap; a pattern may begin with a dot.
    if (mElements[0].dashLength < 0.0)
        return fail(message(kodb::msg::linetypeStartsWithGap));
    mDashCount = count;
    mPatternLength = 0.0;
    // Gaps are negative, so absolute values are added: 1, -0.5 and -0.25 give 1.75.
    for (int i = 0; i < count; ++i)
        mPatternLength += std::fabs(mElements[static_cast<std::size_t>(i)].dashLength);
    return true;
}

// Parses the definition under the header that fi_fnd found last, and returns 1 on success or 0
// after printing a report. The old definition is cleared first, so nothing of it survives a
// failure.
int LinetypeFiling::getRecord(bool shapeOption)
{
    resetDefinition();
    mErrorText.clear();
    mName = mHeaderName;
    mDescription = mHeaderDescription.substr(0, kMaxDescription);

    // The steps sit in a lambda so that each failure can return at once and still reach the single
    // report below.
    const bool ok = [&]() -> bool {
        // The position is not remembered here, so recordLinePos stays at the header of this
        // definition.
        if (getLine(false, 0) == 0)
            return fail(message(kodb::msg::linetypePatternCutOff));
        const char16_t* cursor = mLine.c_str();
        while (isBlank(*cursor))
            ++cursor;
        const char16_t letter = kodb::asciiUpper(*cursor);
        // Either case of the letter is accepted, but the comma must follow it directly.
        if ((letter != u'A' && letter != u'S') || cursor[1] != u',')
            return fail(message(kodb::msg::linetypeBadAlignment));
        mAlignment = letter;
        cursor += 2;
        int count = 0;
        char16_t separator = u',';
        while (separator == u',') {
            while (isBlank(*cursor))
                ++cursor;
            // A comma at the end of a line means that the pattern goes on in the next one. The
            // cursor is set anew because getLine has replaced the contents of mLine.
            if (*cursor == 0) {
                if (getLine(false, 0) == 0)
                    return fail(message(kodb::msg::linetypePatternCutOff));
                cursor = mLine.c_str();
                continue;
            }
            if (*cursor == u'[') {
                if (count == 0)
                    return fail(message(kodb::msg::linetypeElementWithoutDash));
                // A bracket belongs to the dash before it and adds none of its own. In
                // `A,1,-.5,["HW",STANDARD],-.25` the text goes to index 1, the gap of -0.5, and
                // the definition has three dashes.
                const int index = count - 1;
                Element& element = mElements[static_cast<std::size_t>(index)];
                // Set before the options are read, so that an element without any is drawn at its
                // place, unturned and at scale 1.
                element.offsetX = element.offsetY = element.rotation = 0.0;
                element.scale = 1.0;
                ++cursor;
                while (isBlank(*cursor))
                    ++cursor;
                char16_t terminator = 0;
                // The increment steps over the opening quote, as parse_text expects; parse_shape
                // starts at the first character of the name.
                const bool parsed = *cursor == u'"' ? parse_text(++cursor, index, terminator)
                                                    : parse_shape(cursor, index, terminator, shapeOption);
                if (!parsed)
                    return false;
                // With ']' as the terminator the bracket is already closed, and parse_transform
                // would take what follows for options.
                if (terminator == u',' && !parse_transform(cursor, index))
                    return false;
                while (isBlank(*cursor))
                    ++cursor;
                // The character after the bracket decides whether the loop goes on, just as the
                // one after a plain number does.
                separator = *cursor;
                if (separator == u',')
                    ++cursor;
                continue;
            }
            double value = 0.0;
            char16_t after = 0;
            const bool scanned = scanNumber(cursor, value, after);
            if (!checkDashSpec(scanned ? 1 : 0, after, count))
                return false;
            // checkDashSpec has made sure that `count` is a valid slot; only then is the value
            // written and the count raised.
            mElements[static_cast<std::size_t>(count)].dashLength = value;
            ++count;
            separator = after;
            if (separator == u',')
                ++cursor;
        }
        return setPatternDashCount(count);
    }();
    if (ok)
        return 1;
    // Quiet reading keeps the warnings about lines and names to itself, not the failure of a definition.
    KoString report;
    report.format(kodb::messageText(kodb::msg::linetypeBadDefinition), mName.c_str(), mLineNumber, mFilePath.c_str(),
                  mErrorText.empty() ? u"" : u":\n  ", mErrorText.c_str());
    koutPrintf(u"%s\n", report.kwszPtr());
    return 0;
}
