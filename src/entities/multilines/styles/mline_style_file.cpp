// Multiline style files: styles kept outside drawings as plain text, one group code and one value per line, each
// style from a line "MLSTYLE" to a line "0"; and loading a style from such a file into the working drawing.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/storage/files/afile.h>

#include "database/core/database_imp.h"
#include "entities/multilines/mline_style_file.h"
#include "entities/multilines/mline_style_imp.h"
#include "entities/multilines/mline_style_values.h"
#include "foundation/strings/ascii_case.h"
#include "runtime/host/find_file.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr std::int32_t kLineLength = 2048;
constexpr std::int16_t kGroupName = 2;
constexpr std::int16_t kGroupDescription = 3;
constexpr std::int16_t kGroupLinetype = 6;
constexpr std::int16_t kGroupOffset = 49;
constexpr std::int16_t kGroupStartAngle = 51;
constexpr std::int16_t kGroupEndAngle = 52;
constexpr std::int16_t kGroupColor = 62;
constexpr std::int16_t kGroupFlags = 70;
constexpr std::int16_t kGroupCount = 71;
constexpr std::int16_t kGroupTrueColor = 420;
constexpr std::int16_t kGroupColorName = 430;
constexpr std::uint16_t kColorOfNameOnly = 257;
constexpr int kMostElementsInFile = 16;
constexpr std::size_t kLongestCurrentName = 31;
constexpr std::size_t kLongestPath = 259;

// Thread rule: the host's: it names the style file and the current style on the thread that works in documents,
// one at a time.
std::u16string& lastStyleFile()
{
    static std::u16string path;
    return path;
}

std::u16string& currentStyleName()
{
    static std::u16string name;
    return name;
}

bool readLine(AFILE* file, std::u16string& line)
{
    char16_t buffer[kLineLength + 1] = {};
    if (!afgets(buffer, kLineLength + 1, file))
        return false;
    line = buffer;
    if (const auto end = line.find_first_of(u"\r\n"); end != std::u16string::npos)
        line.erase(end);
    return true;
}

std::u16string afterBlanks(const std::u16string& text)
{
    const auto first = text.find_first_not_of(u" \t");
    return first == std::u16string::npos ? std::u16string() : text.substr(first);
}

// A real of a style file: digits, point, minus, blanks and tabs only.
bool readReal(const std::u16string& text, double& value)
{
    std::string ascii;
    for (const char16_t c : text) {
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u' ' || c == u'\t'))
            return false;
        ascii.push_back(static_cast<char>(c));
    }
    char* end = nullptr;
    value = std::strtod(ascii.c_str(), &end);
    return end != ascii.c_str();
}

bool readInteger(const std::u16string& text, std::int64_t& value)
{
    std::string ascii;
    for (const char16_t c : afterBlanks(text)) {
        if (c > 0x7F)
            break;
        ascii.push_back(static_cast<char>(c));
    }
    char* end = nullptr;
    value = std::strtoll(ascii.c_str(), &end, 10);
    return end != ascii.c_str();
}

void writeColor(AFILE* file, const KoCmColor& color)
{
    const auto method = color.colorMethod();
    if (method < KoCmEntityColor::kByLayer || method > KoCmEntityColor::kNone)
        return;
    (void)afprintf(file, u"%d\n %d\n", kGroupColor, static_cast<int>(color.colorIndex()));
    if (method != KoCmEntityColor::kByColor && method != KoCmEntityColor::kLayerOff &&
        method != KoCmEntityColor::kLayerFrozen)
        return;
    (void)afprintf(file, u"%d\n %d\n", kGroupTrueColor, static_cast<int>(color.color() & 0xFFFFFF));
    if (color.hasColorName()) {
        std::u16string key(static_cast<std::size_t>(color.dictionaryKeyLength()) + 1, u'\0');
        color.getDictionaryKey(key.data(), key.size());
        key.resize(std::char_traits<char16_t>::length(key.c_str()));
        (void)afprintf(file, u"%d\n %s\n", kGroupColorName, key.c_str());
    }
}

} // namespace

namespace kodb {

Tarn::ErrorStatus readStyleFileGroup(AFILE* file, StyleFileGroup& group)
{
    group = StyleFileGroup{};
    std::u16string line;
    if (!readLine(file, line))
        return Tarn::eEndOfFile;
    std::int64_t code = 0;
    if (!readInteger(line, code) || code == 0)
        return Tarn::eEndOfObject;
    group.code = static_cast<std::int16_t>(code);
    if (!readLine(file, line))
        return Tarn::eEndOfFile;
    std::int64_t integer = 0;
    switch (group.code) {
    case kGroupColor:
    case kGroupFlags:
    case kGroupCount:
        if (!readInteger(line, integer))
            return Tarn::eInvalidInput;
        group.integer = static_cast<std::int16_t>(integer);
        return Tarn::eOk;
    case kGroupTrueColor:
        if (!readInteger(line, integer))
            return Tarn::eInvalidInput;
        group.integer = static_cast<std::int32_t>(integer);
        return Tarn::eOk;
    case kGroupOffset:
    case kGroupStartAngle:
    case kGroupEndAngle:
        if (!readReal(line, group.real))
            return Tarn::eInvalidInput;
        if (group.code != kGroupOffset)
            group.real = group.real * 2.0 * M_PI / 360.0;
        return Tarn::eOk;
    case kGroupName:
    case kGroupDescription:
    case kGroupLinetype:
    case kGroupColorName: group.text = afterBlanks(line); return Tarn::eOk;
    default: return Tarn::eOk;
    }
}

// After a colour index the file may give the colour's true value and its name; a group of another kind is left
// for the next read.
Tarn::ErrorStatus readStyleFileColor(AFILE* file, std::int32_t index, KoCmColor& color)
{
    auto lookAhead = [&](std::int16_t wanted, StyleFileGroup& group) {
        const std::int32_t mark = file->tell();
        if (readStyleFileGroup(file, group) == Tarn::eOk && group.code == wanted)
            return true;
        (void)file->seek(mark, SEEK_SET);
        return false;
    };
    StyleFileGroup trueColor;
    StyleFileGroup name;
    const bool hasTrueColor = lookAhead(kGroupTrueColor, trueColor);
    const bool hasName = lookAhead(kGroupColorName, name);
    if (hasTrueColor) {
        (void)color.setColorMethod(KoCmEntityColor::kByColor);
        const std::uint32_t value = static_cast<std::uint32_t>(trueColor.integer) & 0xFFFFFF;
        Tarn::ErrorStatus status =
            color.setRGB(static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                         static_cast<std::uint8_t>(value));
        if (status == Tarn::eOk && hasName)
            status = color.setNamesFromDictionaryKey(name.text.c_str());
        return status;
    }
    if (index != kColorOfNameOnly)
        return color.setColorIndex(static_cast<std::uint16_t>(index));
    return hasName ? color.setNamesFromDictionaryKey(name.text.c_str()) : Tarn::eOk;
}

Tarn::ErrorStatus writeStyleFile(const KoDbMlineStyle& style, AFILE* file)
{
    const KoDbImpMlineStyle* imp = KoDbImpMlineStyle::of(&style);
    (void)afprintf(file, u"MLSTYLE\n");
    (void)afprintf(file, u"%d\n %s\n", kGroupName, imp->name.c_str());
    (void)afprintf(file, u"%d\n %d\n", kGroupFlags, static_cast<int>(toFileFlags(imp->flags)));
    (void)afprintf(file, u"%d\n %s\n", kGroupDescription, imp->description.c_str());
    writeColor(file, imp->fillColor);
    (void)afprintf(file, u"%d\n %.16f\n", kGroupStartAngle, imp->startAngle * 360.0 / (2.0 * M_PI));
    (void)afprintf(file, u"%d\n %.16f\n", kGroupEndAngle, imp->endAngle * 360.0 / (2.0 * M_PI));
    (void)afprintf(file, u"%d\n %d\n", kGroupCount, static_cast<int>(imp->elements.size()));
    KoDbDatabase* database = styleDatabase(style, nullptr);
    for (const KoDbMlineStyleElement& element : imp->elements) {
        (void)afprintf(file, u"%d\n %.16f\n", kGroupOffset, element.offset);
        writeColor(file, element.color);
        (void)afprintf(file, u"%d\n %s\n", kGroupLinetype, linetypeName(database, element.linetypeId).c_str());
    }
    (void)afprintf(file, u"0\n");
    return AFILE::checkError(file) ? Tarn::eFileAccessErr : Tarn::eOk;
}

// Reads the next style of the file into `style` (reset first): eEndOfObject for a complete one, eEndOfFile when
// no style follows, eInvalidZtxCode for a style without a name or without 1 to 16 elements, or the failure of a
// value.
Tarn::ErrorStatus readStyleFile(KoDbMlineStyle& style, AFILE* file)
{
    style.initMlineStyle();
    KoDbImpMlineStyle* imp = KoDbImpMlineStyle::of(&style);
    std::u16string line;
    for (;;) {
        if (!readLine(file, line))
            return Tarn::eEndOfFile;
        if (afterBlanks(line).rfind(u"MLSTYLE", 0) == 0)
            break;
    }
    KoDbDatabase* database = styleDatabase(style, nullptr);
    // The elements of group 71: each begins with its offset and is added when the next one begins, or after the
    // last when the style ends.
    auto readElements = [&](int count) {
        while (!imp->elements.empty())
            if (style.removeElementAt(0) != Tarn::eOk)
                break;
        bool pending = false;
        double offset = 0.0;
        KoCmColor color;
        KoDbObjectId linetype;
        auto addPending = [&] {
            int index = 0;
            return style.addElement(index, offset, color, linetype, true);
        };
        Tarn::ErrorStatus status = Tarn::eOk;
        for (int n = 0; n < count && status == Tarn::eOk; ++n) {
            (void)color.setColorIndex(0);
            linetype = KoDbObjectId::kNull;
            bool complete = false;
            StyleFileGroup group;
            while (!complete && (status = readStyleFileGroup(file, group)) == Tarn::eOk) {
                if (group.code == kGroupOffset) {
                    if (pending) {
                        if (const Tarn::ErrorStatus added = addPending(); added != Tarn::eOk)
                            return added;
                        complete = true;
                    }
                    offset = group.real;
                    pending = true;
                } else if (group.code == kGroupColor) {
                    if (const Tarn::ErrorStatus read = readStyleFileColor(file, group.integer, color);
                        read != Tarn::eOk)
                        return read;
                } else if (group.code == kGroupLinetype) {
                    (void)findLinetype(database, group.text.c_str(), linetype);
                }
            }
        }
        if (pending)
            if (const Tarn::ErrorStatus added = addPending(); added != Tarn::eOk)
                return added;
        return status;
    };

    Tarn::ErrorStatus status = Tarn::eOk;
    StyleFileGroup group;
    while (status == Tarn::eOk && (status = readStyleFileGroup(file, group)) == Tarn::eOk) {
        switch (group.code) {
        case kGroupName: status = style.setName(group.text.c_str()); break;
        case kGroupDescription: status = style.setDescription(group.text.c_str()); break;
        case kGroupStartAngle: status = style.setStartAngle(group.real); break;
        case kGroupEndAngle: status = style.setEndAngle(group.real); break;
        case kGroupColor: {
            KoCmColor color;
            if ((status = readStyleFileColor(file, group.integer, color)) == Tarn::eOk)
                status = style.setFillColor(color);
            break;
        }
        case kGroupFlags: imp->flags = fromFileFlags(static_cast<std::uint16_t>(group.integer)); break;
        case kGroupCount: status = readElements(group.integer); break;
        default: break;
        }
    }
    if (status != Tarn::eEndOfObject)
        return status;
    if (imp->name.empty() || imp->elements.empty() || static_cast<int>(imp->elements.size()) > kMostElementsInFile)
        return Tarn::eInvalidZtxCode;
    return Tarn::eEndOfObject;
}

} // namespace kodb

const char16_t* mlnfile()
{
    return lastStyleFile().c_str();
}

const char16_t* curMlStyleName()
{
    return currentStyleName().c_str();
}

Tarn::ErrorStatus getMlStyleFromFileByName(const char16_t* name, const char16_t* fileName, KoDbMlineStyle& style)
{
    if (!name || !*name)
        return Tarn::eInvalidKey;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    char16_t path[kLongestPath + 1] = {};
    if (!host)
        return Tarn::eNoDatabase;
    if (const Tarn::ErrorStatus found = kodb::findHostFile(*host, path, static_cast<std::int32_t>(kLongestPath + 1),
                                                           fileName, nullptr, KoDb::kDefaultFile);
        found != Tarn::eOk)
        return found;
    AFILE* file = AFILE::open(path, "r");
    if (!file)
        return Tarn::eNotOpenForRead;
    const std::u16string wanted = kodb::asciiUppercase(name);
    KoDbMlineStyle temporary;
    bool found = false;
    for (;;) {
        const Tarn::ErrorStatus read = kodb::readStyleFile(temporary, file);
        if (read == Tarn::eEndOfFile)
            break;
        if (read == Tarn::eEndOfObject && kodb::asciiUppercase(temporary.name()) == wanted) {
            found = true;
            break;
        }
        if (read != Tarn::eEndOfObject && read != Tarn::eInvalidZtxCode && read != Tarn::eInvalidInput &&
            AFILE::checkError(file))
            break;
    }
    if (found) {
        style.initMlineStyle();
        style.set(temporary, true);
    }
    (void)AFILE::close(file);
    lastStyleFile() = std::u16string(fileName ? fileName : u"").substr(0, kLongestPath);
    return found ? Tarn::eOk : Tarn::eKeyNotFound;
}

namespace {

KoDbDatabase* workingDatabase()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The style of that name in the drawing's style dictionary; null when there is none.
KoDbObjectId styleNamed(KoDbDatabase& database, const std::u16string& name)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, database.mLStyleDictionaryId(), KoDb::kForRead, KoDbDictionary::desc()) != Tarn::eOk)
        return KoDbObjectId::kNull;
    KoDbObjectId id;
    if (KoDbDictionary::cast(object)->getAt(name.c_str(), id) != Tarn::eOk)
        id = KoDbObjectId::kNull;
    (void)object->close();
    return id;
}

Tarn::ErrorStatus makeCurrent(KoDbDatabase& database, const std::u16string& name, KoDbObjectId id)
{
    currentStyleName() = name.substr(0, kLongestCurrentName);
    const Tarn::ErrorStatus status = database.setCmlstyleID(id);
    kodb::closeCachedMLStyle();
    return status;
}

bool hasExtension(const std::u16string& path)
{
    const auto dot = path.find_last_of(u'.');
    const auto separator = path.find_last_of(u"\\/");
    return dot != std::u16string::npos && (separator == std::u16string::npos || dot > separator);
}

} // namespace

Tarn::ErrorStatus kodbLoadMlineStyleFile(const char16_t* name, const char16_t* fileName)
{
    if (!name || !fileName)
        return Tarn::eNullObjectPointer;
    KoDbDatabase* database = workingDatabase();
    if (!database)
        return Tarn::eNoDatabase;
    const std::u16string key = kodb::asciiUppercase(name);
    if (const KoDbObjectId existing = styleNamed(*database, key); !existing.isNull())
        return makeCurrent(*database, key, existing);

    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    std::u16string file = fileName;
    if (host->isURL(fileName)) {
        char16_t local[kLongestPath + 1] = {};
        const Tarn::ErrorStatus fetched = host->getRemoteFile(fileName, local, false);
        if (fetched != Tarn::eInetOk && fetched != Tarn::eInetInCache)
            return fetched;
        file = local;
    }
    if (!hasExtension(file))
        file += u".mln";
    char16_t path[kLongestPath + 1] = {};
    if (kodb::findHostFile(*host, path, static_cast<std::int32_t>(kLongestPath + 1), file.c_str(), database,
                           KoDb::kDefaultFile) != Tarn::eOk)
        return Tarn::eFileAccessErr;
    KoDbMlineStyle temporary;
    Tarn::ErrorStatus status = getMlStyleFromFileByName(key.c_str(), path, temporary);
    if (status != Tarn::eOk)
        return status;
    auto style = std::make_unique<KoDbMlineStyle>();
    style->initMlineStyle();
    style->set(temporary, true);
    KoDbObjectId id;
    status = postMlStyleToDb(style.get(), id);
    if (status != Tarn::eOk)
        return status;
    (void)style.release();
    return makeCurrent(*database, key, id);
}

Tarn::ErrorStatus kodbSaveMlineStyleToFile(const KoDbMlineStyle& style, const char16_t* fileName, bool append)
{
    if (!fileName)
        return Tarn::eNullObjectPointer;
    AFILE* file = AFILE::open(fileName, append ? "a" : "w");
    if (!file)
        return Tarn::eFileAccessErr;
    const Tarn::ErrorStatus written = kodb::writeStyleFile(style, file);
    const int closed = AFILE::close(file);
    return written != Tarn::eOk ? written : closed == 0 ? Tarn::eOk : Tarn::eFileAccessErr;
}
