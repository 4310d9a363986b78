#include <kodb/foundation/formatting/fmtin.h>
#include <kodb/foundation/formatting/unit_conversion.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/platform/files/file.h>
#include <kodb/platform/text/characters.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr std::int32_t kNormal = 5100;
constexpr std::int32_t kError = -5001;
constexpr std::size_t kNameLength = 31;
constexpr std::size_t kLineLength = 279;
constexpr std::size_t kExpressionLength = 132;
constexpr int kCacheSlots = 10;
constexpr int kMaxNesting = 16; // definitions that refer to each other in a ring end here
using Text = std::u16string;

struct UnitRecord
{
    std::array<std::int32_t, 5> dimensions{};
    Text name;
    Text secondName;
    std::vector<Text> forms; // the singular and plural forms of every name of the header, upper-cased
    double scale = 1.0;
    double offset = 0.0;

    bool isExponent() const { return name == u"^"; }
};

Text upper(Text text)
{
    for (char16_t& c : text)
        c = kodb::text::toUpper(c);
    return text;
}

Text trimmed(const Text& text)
{
    std::size_t a = 0;
    while (a < text.size() && kodb::text::isSpace(text[a]))
        ++a;
    std::size_t b = text.size();
    while (b > a && kodb::text::isSpace(text[b - 1]))
        --b;
    return text.substr(a, b - a);
}

/// The short and long forms of every comma-separated name of a header, upper-cased.
std::vector<Text> formsOf(const Text& names)
{
    std::vector<Text> forms;
    for (std::size_t from = 0; from <= names.size();) {
        const std::size_t next = names.find(u',', from);
        const Text name = upper(trimmed(names.substr(from, next == Text::npos ? Text::npos : next - from)));
        char16_t shortForm[256];
        char16_t longForm[256];
        dms_p(name.c_str(), shortForm, longForm);
        forms.push_back(trimmed(shortForm));
        forms.push_back(trimmed(longForm));
        if (next == Text::npos)
            break;
        from = next + 1;
    }
    return forms;
}

Text withoutStars(const Text& header)
{
    std::size_t i = 0;
    while (i < header.size() && header[i] == u'*')
        ++i;
    return header.substr(i);
}

/// The unit file and the records looked up last.
class UnitStore
{
public:
    std::optional<UnitRecord> resolve(const Text& name, int depth);
    std::optional<UnitRecord> parse(const Text& expression, const UnitRecord* reference, int depth);
    void emptyCache()
    {
        for (auto& slot : mCache)
            slot.reset();
        mNext = 0;
    }
    void reset()
    {
        mLoaded = false;
        mLines.clear();
        emptyCache();
    }
    std::mutex lock;

private:
    bool load();
    std::optional<UnitRecord> definition(const Text& header, const Text& line, int depth);
    void remember(const UnitRecord& record);
    /// The first of the records looked up last that the name (upper case) names, by any of its forms.
    bool findCachedUnit(const Text& name, UnitRecord& record) const;

    bool mLoaded = false;
    std::vector<Text> mLines; // comment cut, blank lines dropped
    std::array<std::optional<UnitRecord>, kCacheSlots> mCache;
    int mNext = 0;
};

// Thread rule: made on first use (once, as C++ makes function statics); every use holds its lock.
UnitStore& store()
{
    static UnitStore instance;
    return instance;
}

bool UnitStore::load()
{
    if (mLoaded)
        return true;
    Text path;
    if (!kodb::findUnitDefinitionFile(path))
        return false;
    kodb::platform::File file;
    if (!kodb::platform::succeeded(file.open(path, kodb::platform::FileAccess::read, kodb::platform::FileShare::read,
                                             kodb::platform::FileDisposition::openExisting)))
        return false;
    std::string bytes;
    char chunk[4096];
    for (;;) {
        std::size_t got = 0;
        if (!kodb::platform::succeeded(file.read(chunk, sizeof chunk, got)))
            return false;
        if (got == 0)
            break;
        bytes.append(chunk, got);
        if (bytes.size() > (std::size_t{64} << 20))
            return false; // no unit file is that large
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (line.size() > kLineLength)
            line.resize(kLineLength);
        const std::size_t comment = line.find(';');
        if (comment != std::string::npos)
            line.resize(comment);
        std::vector<char16_t> wide(line.size() + 1);
        std::int32_t n = 0;
        if (!line.empty())
            n = MultiByteVUDToWideChar(0, 0, line.data(), static_cast<std::int32_t>(line.size()), wide.data(),
                                       static_cast<std::int32_t>(wide.size()));
        const Text text = trimmed(Text(wide.data(), static_cast<std::size_t>(n)));
        if (!text.empty())
            mLines.push_back(text);
    }
    mLoaded = true;
    return true;
}

void UnitStore::remember(const UnitRecord& record)
{
    for (const auto& slot : mCache)
        if (slot && slot->name == record.name)
            return;
    mCache[static_cast<std::size_t>(mNext)] = record;
    mNext = (mNext + 1) % kCacheSlots;
}

bool UnitStore::findCachedUnit(const Text& name, UnitRecord& record) const
{
    for (const auto& slot : mCache)
        if (slot)
            for (const Text& form : slot->forms)
                if (form == name) {
                    record = *slot;
                    return true;
                }
    return false;
}

std::optional<UnitRecord> UnitStore::definition(const Text& header, const Text& line, int depth)
{
    UnitRecord record;
    char16_t name[32];
    char16_t rest[32];
    if (!parseUnitHeader(header.c_str(), name, rest))
        return std::nullopt;
    record.name = trimmed(name);
    record.secondName = trimmed(rest);
    record.forms = formsOf(withoutStars(header));

    if (line[0] == u'=') {
        std::optional<UnitRecord> parsed = parse(line.substr(1), nullptr, depth + 1);
        if (!parsed)
            return std::nullopt;
        parsed->name = record.name;
        parsed->secondName = record.secondName;
        parsed->forms = record.forms;
        return parsed;
    }
    if (line[0] == u'^') {
        std::int32_t power = 0;
        if (asscanf(line.c_str() + 1, u"%d", &power) != 1)
            return std::nullopt;
        record.dimensions = {power, 0, 0, 0, 0};
        record.name = u"^";
        return record;
    }
    std::int32_t d[5] = {};
    if (asscanf(line.c_str(), u"%d,%d,%d,%d,%d,%lf,%lf", &d[0], &d[1], &d[2], &d[3], &d[4], &record.scale,
                &record.offset) != 7)
        return std::nullopt;
    for (int i = 0; i < 5; ++i)
        record.dimensions[static_cast<std::size_t>(i)] = d[i];
    return record;
}

std::optional<UnitRecord> UnitStore::resolve(const Text& name, int depth)
{
    if (depth > kMaxNesting)
        return std::nullopt;
    const Text key = upper(trimmed(name));
    if (key.empty())
        return std::nullopt;
    if (UnitRecord cached; findCachedUnit(key, cached))
        return cached;
    if (!load())
        return std::nullopt;
    for (std::size_t i = 0; i + 1 < mLines.size(); ++i) {
        if (mLines[i][0] != u'*')
            continue;
        const bool named = matchUnitName(key.c_str(), mLines[i].c_str());
        if (!named || mLines[i + 1][0] == u'*')
            continue;
        std::optional<UnitRecord> record = definition(mLines[i], mLines[i + 1], depth);
        if (record)
            remember(*record);
        return record;
    }
    return std::nullopt;
}

bool isTermCharacter(char16_t c)
{
    return kodb::text::isAlpha(c) || kodb::text::isDigit(c) || c == u'-' || c == u'+' || c == u'.' || c == u'_' ||
           c == u'"' || c == u'\'';
}

std::optional<UnitRecord> UnitStore::parse(const Text& fullExpression, const UnitRecord* reference, int depth)
{
    if (depth > kMaxNesting)
        return std::nullopt;
    const Text expression = fullExpression.substr(0, kExpressionLength);
    UnitRecord result;
    result.name = trimmed(expression).size() > kNameLength ? Text(u"(Expression)") : trimmed(expression);
    bool denominator = false;
    std::int32_t pendingPower = 0;
    bool pending = false;
    int terms = 0;
    bool operators = false;
    std::optional<UnitRecord> single;

    std::size_t i = 0;
    while (i < expression.size()) {
        const char16_t c = expression[i];
        if (kodb::text::isSpace(c) || c == u'*') {
            operators |= c == u'*';
            ++i;
            continue;
        }
        if (c == u'/') {
            if (denominator)
                return std::nullopt;
            denominator = true;
            operators = true;
            ++i;
            continue;
        }
        if (!isTermCharacter(c))
            return std::nullopt;
        std::size_t end = i;
        while (end < expression.size() && isTermCharacter(expression[end]))
            ++end;
        const Text term = expression.substr(i, end - i);
        i = end;
        ++terms;
        const bool isName = kodb::text::isAlpha(term[0]) || term[0] == u'_' || term[0] == u'"' || term[0] == u'\'';
        if (!isName) {
            double number = 0.0;
            std::int32_t used = 0;
            if (asscanf(term.c_str(), u"%lf%n", &number, &used) != 1 || used != static_cast<std::int32_t>(term.size()))
                return std::nullopt;
            if (denominator) {
                if (number == 0.0)
                    return std::nullopt;
                result.scale /= number;
            } else {
                result.scale *= number;
            }
            operators = true;
            continue;
        }
        std::optional<UnitRecord> unit = resolve(term, depth + 1);
        if (!unit)
            return std::nullopt;
        std::int32_t power = 1;
        bool powered = false;
        if (i < expression.size() && expression[i] == u'^') {
            const char16_t* cursor = expression.c_str() + i + 1;
            std::int32_t used = 0;
            if (asscanf(cursor, u"%d%n", &power, &used) != 1)
                return std::nullopt;
            i += 1 + static_cast<std::size_t>(used);
            powered = true;
            operators = true;
        }
        if (unit->isExponent()) {
            pendingPower += unit->dimensions[0] * (powered ? power : 1);
            pending = true;
            operators = true;
            continue;
        }
        if (pending) {
            power = powered ? pendingPower + power : pendingPower;
            pendingPower = 0;
            pending = false;
        }
        if (terms == 1 && !powered)
            single = unit;
        if (power < 0 && unit->scale == 0.0)
            return std::nullopt;
        const double scaled = std::pow(unit->scale, std::abs(power));
        const double factor = power < 0 ? 1.0 / scaled : scaled;
        for (std::size_t k = 0; k < 5; ++k)
            result.dimensions[k] += (denominator ? -1 : 1) * unit->dimensions[k] * power;
        result.scale = denominator ? result.scale / factor : result.scale * factor;
        result.offset += unit->offset;
    }
    if (pending || terms == 0)
        return std::nullopt;
    if (terms == 1 && !operators && single)
        result = *single;
    if (reference && reference->dimensions != result.dimensions)
        return std::nullopt;
    return result;
}

} // namespace

std::int32_t rxCvunit(double* values, const char16_t* fromUnit, const char16_t* toUnit, std::int32_t count)
{
    if (!fromUnit || !toUnit || (count > 0 && !values))
        return 0;
    UnitStore& s = store();
    std::lock_guard guard(s.lock);
    const std::optional<UnitRecord> from = s.parse(fromUnit, nullptr, 0);
    if (!from)
        return 0;
    const std::optional<UnitRecord> to = s.parse(toUnit, &*from, 0);
    if (!to || to->scale == 0.0)
        return 0;
    for (std::int32_t k = 0; k < count; ++k)
        values[k] = ((values[k] * from->scale + from->offset) - to->offset) / to->scale;
    return 1;
}

std::int32_t koutCvUnit(double value, const char16_t* fromUnit, const char16_t* toUnit, double* result)
{
    if (!fromUnit || !toUnit || !result)
        return kError;
    double converted = value;
    const kodb::UnitConversionHooks hooks;
    if (!rxCvunit(&converted, fromUnit, toUnit, 1))
        return kError;
    *result = converted;
    return kNormal;
}

std::int32_t get_double(const char16_t** cursor, double* value)
{
    double read = 0.0;
    std::int32_t used = 0;
    const std::int32_t fields = asscanf(*cursor, u"%lf%n", &read, &used);
    if (fields <= 0) {
        *value = 0.0;
        return fields;
    }
    *value = read;
    *cursor += used;
    return fields;
}

void dminit()
{
    UnitStore& s = store();
    std::lock_guard guard(s.lock);
    s.emptyCache();
}

void dmterm()
{
    UnitStore& s = store();
    std::lock_guard guard(s.lock);
    s.reset();
}

void dms_p(const char16_t* pattern, char16_t* shortForm, char16_t* longForm)
{
    Text shortText;
    Text longText;
    const Text p = Text(pattern ? pattern : u"").substr(0, 255);
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] != u'(') {
            shortText += p[i];
            longText += p[i];
            continue;
        }
        const std::size_t close = p.find(u')', i);
        const Text inside = p.substr(i + 1, close == Text::npos ? Text::npos : close - i - 1);
        const std::size_t dot = inside.find(u'.');
        if (dot == Text::npos) {
            longText += inside;
        } else {
            shortText += inside.substr(0, dot);
            longText += inside.substr(dot + 1);
        }
        if (close == Text::npos)
            break;
        i = close;
    }
    auto put = [](char16_t* out, const Text& text) {
        if (!out)
            return;
        const std::size_t n = text.size() < 255 ? text.size() : 255;
        std::copy_n(text.data(), n, out);
        out[n] = 0;
    };
    put(shortForm, shortText);
    put(longForm, longText);
}

bool matchUnitName(const char16_t* wanted, const char16_t* headerLine)
{
    if (!wanted || !headerLine)
        return false;
    Text line(headerLine);
    if (!line.empty() && line.back() == u'\n')
        line.pop_back();
    const Text key = trimmed(wanted);
    for (const Text& form : formsOf(withoutStars(line)))
        if (form == key)
            return true;
    return false;
}

bool parseUnitHeader(const char16_t* headerLine, char16_t* name, char16_t* rest)
{
    if (!headerLine || !name || !rest)
        return false;
    Text line(headerLine);
    if (!line.empty() && line.back() == u'\n')
        line.pop_back();
    line = withoutStars(line);
    const std::size_t comma = line.find(u',');
    const Text first = line.substr(0, comma);
    if (first.size() >= 32)
        return false;
    std::copy(first.begin(), first.end(), name);
    name[first.size()] = 0;
    const Text after = comma == Text::npos ? Text() : line.substr(comma + 1);
    if (after.size() >= 32) {
        rest[0] = 0;
    } else {
        std::copy(after.begin(), after.end(), rest);
        rest[after.size()] = 0;
    }
    return true;
}

namespace {

// How many of each drawing unit make a metre, by the unit's number.
double unitsPerMeter(std::int32_t units)
{
    constexpr double inches = 39.37007874015748;
    constexpr double feet = inches / 12.0;
    constexpr double lightYears = 1.0570265842185932e-16;
    constexpr double perMeter[] = {1.0,
                                   inches,
                                   feet,
                                   feet / 5280.0,
                                   1000.0,
                                   100.0,
                                   1.0,
                                   0.001,
                                   inches / 1e-6,
                                   inches / 0.001,
                                   feet / 3.0,
                                   1e10,
                                   1e9,
                                   1e6,
                                   10.0,
                                   0.1,
                                   0.01,
                                   1e-9,
                                   6.6844919786096254e-12,
                                   lightYears,
                                   lightYears / 3.26};
    return perMeter[units];
}

} // namespace

Tarn::ErrorStatus kodbGetUnitsConversion(std::int32_t from, std::int32_t to, double& factor)
{
    if (from < 0 || from > 20 || to < 0 || to > 20)
        return Tarn::eInvalidInput;
    factor = unitsPerMeter(to) / unitsPerMeter(from);
    return Tarn::eOk;
}
