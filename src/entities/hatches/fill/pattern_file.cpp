// Reading hatch patterns from pattern files, and the user-defined pattern that needs none.

#include <kodb/database/core/database.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/storage/files/afile.h>

#include "entities/hatches/fill/pattern_file.h"
#include "entities/hatches/messages.h"
#include "foundation/strings/ascii_case.h"
#include "runtime/host/find_file.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// A line holds 80 characters and its newline.
constexpr std::size_t kLongestLine = 80;
constexpr std::size_t kLongestName = 34;
constexpr int kMostDashes = 6;
constexpr int kPathLength = 261;
constexpr std::int32_t kMetric = 1;

double fixAngle(double angle)
{
    angle = std::fmod(angle, 2.0 * kPi);
    if (angle < 0.0)
        angle += 2.0 * kPi;
    return angle;
}

std::u16string upperCase(std::u16string_view text)
{
    return kodb::asciiUppercase(text);
}

std::u16string trimmed(std::u16string_view text)
{
    const auto first = text.find_first_not_of(u" \t\r\n");
    if (first == std::u16string_view::npos)
        return {};
    const auto last = text.find_last_not_of(u" \t\r\n");
    return std::u16string(text.substr(first, last - first + 1));
}

// Everything from the first ';' on, and the white space before it, is no part of the line.
std::u16string withoutComment(std::u16string_view line)
{
    const auto semicolon = line.find(u';');
    std::u16string kept(line.substr(0, semicolon));
    while (!kept.empty() && (kept.back() == u' ' || kept.back() == u'\t' || kept.back() == u'\r'))
        kept.pop_back();
    return kept;
}

// The tokens of a keyword text, separated by blanks and underscores.
std::vector<std::u16string> tokensOf(const char16_t* text)
{
    std::vector<std::u16string> tokens;
    std::u16string current;
    for (const char16_t* c = text; c && *c; ++c) {
        if (*c == u' ' || *c == u'_') {
            if (!current.empty())
                tokens.push_back(upperCase(current));
            current.clear();
        } else {
            current.push_back(*c);
        }
    }
    if (!current.empty())
        tokens.push_back(upperCase(current));
    return tokens;
}

/// The lines of a pattern file one by one: a line is false at the end, and a line longer than the buffer holds
/// is a line too long. A last line without a newline is a line like any other.
class LineSource
{
public:
    enum class Read { kLine, kTooLong, kEnd };
    virtual ~LineSource() = default;
    virtual Read next(std::u16string& line) = 0;
};

class FileLines : public LineSource
{
public:
    explicit FileLines(AFILE* file) : mFile(file) {}
    Read next(std::u16string& line) override
    {
        char16_t buffer[kLongestLine + 2] = {};
        if (!afgets(buffer, static_cast<std::int32_t>(kLongestLine + 2), mFile))
            return Read::kEnd;
        line = buffer;
        const bool ended = !line.empty() && line.back() == u'\n';
        if (!ended && line.size() > kLongestLine) {
            // Skip the rest of the long line.
            while (afgets(buffer, static_cast<std::int32_t>(kLongestLine + 2), mFile)) {
                const std::u16string rest(buffer);
                if (!rest.empty() && rest.back() == u'\n')
                    break;
            }
            return Read::kTooLong;
        }
        while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r'))
            line.pop_back();
        return Read::kLine;
    }

private:
    AFILE* mFile;
};

// Positions the source after the header of the pattern: whether it was found.
bool findHeader(LineSource& source, std::u16string_view name)
{
    std::u16string line;
    LineSource::Read read;
    while ((read = source.next(line)) != LineSource::Read::kEnd) {
        if (read == LineSource::Read::kTooLong)
            continue;
        std::u16string text = withoutComment(line);
        if (text.empty() || text[0] != u'*')
            continue;
        const auto comma = text.find(u',');
        if (trimmed(upperCase(std::u16string_view(text).substr(1, comma == std::u16string::npos ? std::u16string::npos
                                                                                                : comma - 1))) == name)
            return true;
    }
    return false;
}

/// The numbers of the definition lines after a header, read as the fields of comma-separated lines: a field
/// holds one number, followed by a comma, a blank, a tab or the end; text after a blank up to the comma is
/// skipped.
class Numbers
{
public:
    explicit Numbers(LineSource& source) : mSource(source) {}

    /// The next definition line: false at the end of the file or at the next header. A line too long fails the
    /// pattern.
    bool nextLine()
    {
        std::u16string line;
        for (;;) {
            const LineSource::Read read = mSource.next(line);
            if (read == LineSource::Read::kEnd)
                return false;
            if (read == LineSource::Read::kTooLong) {
                mBroken = true;
                return false;
            }
            if (!line.empty() && line[0] == u'*')
                return false;
            mLine = withoutComment(line);
            if (trimmed(mLine).empty())
                continue;
            mAt = 0;
            mHasNumbers = true;
            return true;
        }
    }

    /// The next number of the current line; false when it has none or the text is no number.
    bool next(double& value)
    {
        if (!mHasNumbers)
            return false;
        std::string ascii;
        for (std::size_t i = mAt; i < mLine.size(); ++i)
            ascii.push_back(mLine[i] < 128 ? static_cast<char>(mLine[i]) : '?');
        const char* begin = ascii.c_str();
        char* end = nullptr;
        value = std::strtod(begin, &end);
        if (end == begin) {
            mHasNumbers = false;
            return false;
        }
        const char after = *end;
        if (after != ',' && after != ' ' && after != '\t' && after != '\0') {
            mHasNumbers = false;
            return false;
        }
        const auto comma = mLine.find(u',', mAt + static_cast<std::size_t>(end - begin));
        if (comma == std::u16string::npos)
            mHasNumbers = false;
        else
            mAt = comma + 1;
        return std::isfinite(value);
    }

    bool hasMore() const { return mHasNumbers; }
    bool broken() const { return mBroken; }

private:
    LineSource& mSource;
    std::u16string mLine;
    std::size_t mAt = 0;
    bool mHasNumbers = false;
    bool mBroken = false;
};

// The definition lines after the header: angle turned to radians, offset into the drawing's frame.
bool readDefinition(LineSource& source, KoHatchPattern& lines)
{
    Numbers numbers(source);
    KoHatchPattern read;
    while (numbers.nextLine()) {
        double values[5] = {};
        for (double& v : values)
            if (!numbers.next(v))
                return false;
        const double angle = values[0] * kRadiansPerDegree;
        double dx = values[3];
        double dy = values[4];
        if (angle != 0.0) {
            const double c = std::cos(angle);
            const double s = std::sin(angle);
            const double x = dx * c - dy * s;
            dy = dx * s + dy * c;
            dx = x;
        }
        KoHatchPatLine line(angle, values[1], values[2], dx, dy, KoGeDoubleArray());
        double dash = 0.0;
        while (numbers.hasMore() && numbers.next(dash)) {
            if (line.dashes.length() == kMostDashes)
                return false;
            // A pattern short of a dash or a family is no pattern the file holds: the shortage goes out instead.
            if (line.dashes.append(dash) < 0)
                throw std::bad_alloc();
        }
        const int at = read.append(line);
        if (at < 0 || read[at].dashes.length() != line.dashes.length())
            throw std::bad_alloc();
    }
    if (numbers.broken() || read.isEmpty())
        return false;
    lines = std::move(read);
    return true;
}

bool readFromSource(LineSource& source, std::u16string_view name, KoHatchPattern& lines)
{
    return findHeader(source, name) && readDefinition(source, lines);
}

std::optional<std::u16string> foundFile(const std::u16string& fileName, KoDbDatabase* database)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || fileName.empty())
        return std::nullopt;
    char16_t path[kPathLength] = {};
    if (kodb::findHostFile(*host, path, kPathLength, fileName.c_str(), database, KoDb::kPatternFile) != Tarn::eOk ||
        path[0] == 0)
        return std::nullopt;
    return std::u16string(path);
}

bool readFromFoundFile(const std::u16string& fileName, std::u16string_view name, KoDbDatabase* database,
                       KoHatchPattern& lines)
{
    const std::optional<std::u16string> path = foundFile(fileName, database);
    return path && kodb::readPatternFromFile(path->c_str(), name, lines);
}

// The standard pattern file: the host's ISOHatch or ANSIHatch by the drawing's measurement, else the program's.
std::u16string standardFile(KoDbDatabase* database)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host)
        return {};
    const bool metric = database && database->measurement() == kMetric;
    const char16_t* value = host->getEnv(metric ? u"ISOHatch" : u"ANSIHatch");
    if (value && *value)
        return value;
    const char16_t* program = host->program();
    return std::u16string(program ? program : u"") + u".pat";
}

// The user-defined pattern: parallel lines at the angle and spacing, twice at right angles when doubled.
void userDefinedLines(double angle, double spacing, bool isDouble, KoHatchPattern& lines)
{
    for (int i = 0; i < (isDouble ? 2 : 1); ++i) {
        const double a = fixAngle(angle + i * kPi / 2.0);
        if (lines.append(
                KoHatchPatLine(a, 0.0, 0.0, -std::sin(a) * spacing, std::cos(a) * spacing, KoGeDoubleArray())) < 0)
            throw std::bad_alloc();
    }
}

// Scale first, then the turn about the origin, then the origin itself.
void placeLines(KoHatchPattern& lines, double scale, double angle, const KoGePoint2d& origin)
{
    for (int i = 0; i < lines.length(); ++i) {
        KoHatchPatLine& line = lines[i];
        if (scale != 1.0) {
            line.baseX *= scale;
            line.baseY *= scale;
            line.offsetX *= scale;
            line.offsetY *= scale;
            for (int j = 0; j < line.dashes.length(); ++j)
                line.dashes[j] *= scale;
        }
        if (angle != 0.0) {
            const double c = std::cos(angle);
            const double s = std::sin(angle);
            line.angle += angle;
            const double bx = line.baseX * c - line.baseY * s;
            line.baseY = line.baseX * s + line.baseY * c;
            line.baseX = bx;
            const double ox = line.offsetX * c - line.offsetY * s;
            line.offsetY = line.offsetX * s + line.offsetY * c;
            line.offsetX = ox;
        }
        line.angle = fixAngle(line.angle);
        line.baseX += origin.x;
        line.baseY += origin.y;
    }
}

} // namespace

namespace kodb {

bool readPatternFromFile(const char16_t* path, std::u16string_view name, KoHatchPattern& lines)
{
    AFILE* file = path ? AFILE::open(path, "r") : nullptr;
    // A file that memory ran out to open or to read is no pattern missing from it: the shortage goes out.
    if (!file && path && AFILE::lastOpenError() == kodb::platform::SystemError::notEnoughMemory)
        throw std::bad_alloc();
    if (!file)
        return false;
    // The file is closed however the read ends, a shortage let out among the ways.
    struct Closer
    {
        ~Closer() { (void)AFILE::close(file); }
        AFILE* file;
    } closer{file};
    FileLines source(file);
    const bool found = readFromSource(source, upperCase(name), lines);
    if (AFILE::checkError(file) && file->lastError() == kodb::platform::SystemError::notEnoughMemory)
        throw std::bad_alloc();
    return found;
}

int styleFromPatternName(std::u16string_view specification)
{
    if (specification.size() > kLongestName)
        return -1;
    const std::u16string upper = upperCase(specification);
    const auto comma = upper.find(u',');
    if (comma == std::u16string::npos)
        return -1;
    std::size_t at = comma + 1;
    if (at < upper.size() && upper[at] == u'_')
        ++at;
    if (at >= upper.size())
        return -1;
    const std::vector<std::u16string> letters = tokensOf(kodb::messageText(kodb::msg::hatchStyleKeywords));
    for (std::size_t i = 0; i < letters.size() && i < 3; ++i)
        if (letters[i].size() == 1 && letters[i][0] == upper[at])
            return static_cast<int>(i);
    return -1;
}

bool readPattern(const PatternRequest& request, PatternDefinition& definition)
{
    std::u16string name = upperCase(request.name.empty() ? u"_U" : request.name);
    if (name.size() > kLongestName)
        name.resize(kLongestName);
    definition.lines.setLogicalLength(0);
    definition.style = -1;
    definition.userDefined = false;
    definition.fromOwnFile = false;
    definition.solid = false;
    definition.name = name;
    std::u16string base = name;
    const bool underscore = !base.empty() && base[0] == u'_';
    if (underscore)
        base.erase(0, 1);
    if (!base.empty() && base[0] == u'*')
        base.erase(0, 1);
    if (const auto comma = base.find(u','); comma != std::u16string::npos) {
        std::u16string suffix = trimmed(std::u16string_view(base).substr(comma + 1));
        base = trimmed(std::u16string_view(base).substr(0, comma));
        if (!suffix.empty() && suffix[0] == u'_')
            suffix.erase(0, 1);
        if (suffix.size() != 1)
            return false;
        definition.style = styleFromPatternName(name);
        if (definition.style < 0)
            return false;
    }
    const std::vector<std::u16string> keywords = tokensOf(kodb::messageText(kodb::msg::hatchPatternKeywords));
    const auto keyword = [&](std::size_t i) { return i < keywords.size() && keywords[i] == base; };
    if (keyword(0) || keyword(2)) {
        definition.solid = true;
        return true;
    }
    if (keyword(1) || keyword(3) || request.type == KoDbHatch::kUserDefined) {
        if (!(request.spacing > 0.0))
            return false;
        definition.userDefined = true;
        userDefinedLines(request.angle, request.spacing, request.isDouble, definition.lines);
        placeLines(definition.lines, 1.0, 0.0, request.origin);
        return true;
    }
    bool found = false;
    if (request.type != KoDbHatch::kCustomDefined)
        found = readFromFoundFile(standardFile(request.database), base, request.database, definition.lines);
    if (!found) {
        found = readFromFoundFile(base + u".pat", base, request.database, definition.lines);
        definition.fromOwnFile = found;
    }
    if (!found)
        return false;
    placeLines(definition.lines, request.scale, request.angle, request.origin);
    return true;
}

} // namespace kodb
