// The text form of property sets: reading a set's names and values, and setting one property.

#include <kodb/database/core/property_sets.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

using kodb::platform::Guid;

KoDbPropVariant KoDbPropVariant::ofString(std::u16string value)
{
    KoDbPropVariant variant;
    variant.type = kString;
    variant.text = std::move(value);
    return variant;
}

KoDbPropVariant KoDbPropVariant::ofBool(bool value)
{
    KoDbPropVariant variant;
    variant.type = kBool;
    variant.boolean = value;
    return variant;
}

KoDbPropVariant KoDbPropVariant::ofFileTime(std::uint64_t time)
{
    KoDbPropVariant variant;
    variant.type = kFileTime;
    variant.fileTime = time;
    return variant;
}

namespace {

constexpr std::u16string_view kSetOpening = u"<prop_set fmt_id=\"";
constexpr std::u16string_view kSetEnd = u"</prop_set>";
constexpr std::u16string_view kPropertyEnd = u"</prop>";
constexpr std::uint32_t kLargestNumber = 0x7FFFFFFF;

// File times count 100-nanosecond steps from 1601-01-01; Unix seconds from 1970-01-01.
constexpr std::int64_t kFileTimeTicksPerSecond = 10000000;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
// Variant dates count days from 1899-12-30.
constexpr double kDaysFrom1899To1970 = 25569.0;

std::u16string widen(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return out;
}

std::string narrow(std::u16string_view text)
{
    std::string out;
    for (const char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::u16string escaped(std::u16string_view text, bool attribute)
{
    std::u16string out;
    out.reserve(text.size());
    for (const char16_t c : text) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"':
            if (attribute) {
                out += u"&quot;";
                break;
            }
            [[fallthrough]];
        default: out.push_back(c);
        }
    }
    return out;
}

std::u16string unescaped(std::u16string_view text)
{
    static constexpr std::pair<std::u16string_view, char16_t> kReferences[] = {
        {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}};
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == u'&')
            for (const auto& [reference, character] : kReferences)
                if (text.substr(i, reference.size()) == reference) {
                    out.push_back(character);
                    i += reference.size();
                    replaced = true;
                    break;
                }
        if (!replaced)
            out.push_back(text[i++]);
    }
    return out;
}

std::u16string lowerCaseGuidText(const Guid& id)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", id.data1, id.data2,
                  id.data3, id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5], id.data4[6],
                  id.data4[7]);
    return widen(buffer);
}

// The opening tag of a property, exactly as a new one is written.
std::u16string propertyOpening(const KoDbPropSpec& spec)
{
    if (spec.kind == KoDbPropSpec::kNumber)
        return u"<prop id=\"" + widen(std::to_string(spec.id).c_str()) + u"\">";
    return u"<prop id_str=\"" + escaped(spec.name, true) + u"\">";
}

bool specIsUsable(const KoDbPropSpec& spec)
{
    return spec.kind == KoDbPropSpec::kNumber ? spec.id <= kLargestNumber : !spec.name.empty();
}

std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// A time of the text form as a file time. The writer gives universal time, so it is read as universal time.
bool fileTimeOf(std::u16string_view text, std::uint64_t& fileTime)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(narrow(text).c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6)
        return false;
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 ||
        hour < 0 || minute < 0 || second < 0)
        return false;
    const std::int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    fileTime = static_cast<std::uint64_t>((seconds + kSecondsFrom1601To1970) * kFileTimeTicksPerSecond);
    return true;
}

std::u16string textOfFileTime(std::uint64_t fileTime)
{
    const auto seconds = static_cast<std::time_t>(static_cast<std::int64_t>(fileTime / kFileTimeTicksPerSecond) -
                                                  kSecondsFrom1601To1970);
    std::tm fields{};
    if (!gmtime_r(&seconds, &fields))
        return {};
    char buffer[128];
    if (std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &fields) == 0)
        return {};
    return widen(buffer);
}

std::uint64_t fileTimeOfVariantDate(double days)
{
    const double seconds = (days - kDaysFrom1899To1970) * 86400.0 + static_cast<double>(kSecondsFrom1601To1970);
    return seconds > 0 ? static_cast<std::uint64_t>(seconds * kFileTimeTicksPerSecond) : 0;
}

// The value element of a property, or empty for a kind that a set cannot keep.
std::u16string valueElement(const KoDbPropVariant& value)
{
    char buffer[64];
    auto element = [](std::u16string_view kind, const std::u16string& text) {
        return u"<" + std::u16string(kind) + u">" + text + u"</" + std::u16string(kind) + u">";
    };
    switch (value.type) {
    case KoDbPropVariant::kString: return element(u"string", escaped(value.text, false));
    case KoDbPropVariant::kFileTime: return element(u"datetime", textOfFileTime(value.fileTime));
    case KoDbPropVariant::kDate: return element(u"datetime", textOfFileTime(fileTimeOfVariantDate(value.real)));
    case KoDbPropVariant::kDouble:
        std::snprintf(buffer, sizeof buffer, "%lf", value.real);
        return element(u"double", widen(buffer));
    case KoDbPropVariant::kBool: return element(u"boolval", value.boolean ? u"true" : u"false");
    case KoDbPropVariant::kInt:
        std::snprintf(buffer, sizeof buffer, "%i", value.integer);
        return element(u"int", widen(buffer));
    case KoDbPropVariant::kUInt:
        std::snprintf(buffer, sizeof buffer, "%u", value.unsignedInteger);
        return element(u"uint", widen(buffer));
    default: return {};
    }
}

} // namespace

namespace kodb {

bool propertySetFormatId(std::u16string_view text, Guid& id)
{
    const std::size_t opening = text.find(kSetOpening);
    if (opening == std::u16string_view::npos)
        return false;
    const std::size_t start = opening + kSetOpening.size();
    const std::size_t end = text.find(u'"', start);
    if (end == std::u16string_view::npos)
        return false;
    return kodb::platform::guidFromText(text.substr(start, end - start), id);
}

std::u16string emptyPropertySet(const Guid& id)
{
    return std::u16string(kSetOpening) + lowerCaseGuidText(id) + u"\">" + std::u16string(kSetEnd);
}

bool listPropertySpecs(const Guid& id, std::u16string_view text, std::vector<KoDbPropSpec>& specs)
{
    Guid found;
    if (!propertySetFormatId(text, found) || found != id)
        return false;
    std::vector<KoDbPropSpec> listed;
    for (std::size_t at = text.find(u"<prop "); at != std::u16string_view::npos; at = text.find(u"<prop ", at + 1)) {
        const std::size_t close = text.find(u'>', at);
        const std::u16string_view tag = text.substr(at, close == std::u16string_view::npos ? close : close - at);
        constexpr std::u16string_view kNumber = u"id=\"";
        constexpr std::u16string_view kName = u"id_str=\"";
        if (tag.substr(6, kNumber.size()) == kNumber) {
            const std::size_t start = at + 6 + kNumber.size();
            const std::size_t end = text.find(u'"', start);
            if (end == std::u16string_view::npos)
                return false;
            listed.push_back(KoDbPropSpec::number(static_cast<std::uint32_t>(
                std::strtoul(narrow(text.substr(start, end - start)).c_str(), nullptr, 10))));
        } else if (tag.substr(6, kName.size()) == kName) {
            const std::size_t start = at + 6 + kName.size();
            const std::size_t end = text.find(u'"', start);
            if (end == std::u16string_view::npos)
                return false;
            listed.push_back(KoDbPropSpec::named(unescaped(text.substr(start, end - start))));
        } else {
            break;
        }
    }
    specs = std::move(listed);
    return true;
}

bool parsePropertyValue(std::u16string_view element, KoDbPropVariant& value)
{
    if (element.empty() || element[0] != u'<')
        return false;
    const std::size_t nameEnd = element.find(u'>');
    if (nameEnd == std::u16string_view::npos)
        return false;
    const std::u16string_view kind = element.substr(1, nameEnd - 1);
    const std::u16string closing = u"</" + std::u16string(kind) + u">";
    const std::size_t textEnd = element.find(closing, nameEnd + 1);
    if (textEnd == std::u16string_view::npos)
        return false;
    const std::u16string_view text = element.substr(nameEnd + 1, textEnd - nameEnd - 1);
    KoDbPropVariant read;
    if (kind == u"string") {
        read = KoDbPropVariant::ofString(unescaped(text));
    } else if (kind == u"double") {
        read.type = KoDbPropVariant::kDouble;
        read.real = std::strtod(narrow(text).c_str(), nullptr);
    } else if (kind == u"int") {
        read.type = KoDbPropVariant::kInt;
        read.integer = static_cast<std::int32_t>(std::strtol(narrow(text).c_str(), nullptr, 0));
    } else if (kind == u"uint") {
        read.type = KoDbPropVariant::kUInt;
        read.unsignedInteger = static_cast<std::uint32_t>(std::strtoul(narrow(text).c_str(), nullptr, 10));
    } else if (kind == u"datetime") {
        read.type = KoDbPropVariant::kFileTime;
        if (!fileTimeOf(text, read.fileTime))
            return false;
    } else if (kind == u"boolval") {
        read = KoDbPropVariant::ofBool(text == u"true");
    } else {
        return false;
    }
    value = std::move(read);
    return true;
}

bool readPropertySetProperty(const Guid& id, std::u16string_view text, const KoDbPropSpec& spec, KoDbPropVariant& value)
{
    Guid found;
    if (!specIsUsable(spec) || !propertySetFormatId(text, found) || found != id)
        return false;
    const std::u16string opening = propertyOpening(spec);
    const std::size_t at = text.find(opening);
    if (at == std::u16string_view::npos)
        return false;
    return parsePropertyValue(text.substr(at + opening.size()), value);
}

bool setPropertySetProperty(std::u16string& text, const KoDbPropSpec& spec, const KoDbPropVariant& value)
{
    Guid id;
    if (!specIsUsable(spec) || !propertySetFormatId(text, id))
        return false;
    const std::u16string element = valueElement(value);
    if (element.empty())
        return false;
    const std::u16string opening = propertyOpening(spec);
    const std::u16string property = opening + element + std::u16string(kPropertyEnd);
    const std::size_t at = text.find(opening);
    const std::size_t end = at == std::u16string::npos ? at : text.find(kPropertyEnd, at);
    if (at != std::u16string::npos && end != std::u16string::npos) {
        text.replace(at, end + kPropertyEnd.size() - at, property);
        return true;
    }
    const std::size_t setEnd = text.rfind(kSetEnd);
    if (setEnd == std::u16string::npos)
        return false;
    text.insert(setEnd, property);
    return true;
}

bool removePropertySetProperty(std::u16string& text, const KoDbPropSpec& spec)
{
    if (!specIsUsable(spec))
        return false;
    const std::size_t at = text.find(propertyOpening(spec));
    const std::size_t end = at == std::u16string::npos ? at : text.find(kPropertyEnd, at);
    if (end == std::u16string::npos)
        return false;
    text.erase(at, end + kPropertyEnd.size() - at);
    return true;
}

bool setDrawingProperty(KoDbDatabase& database, const Guid& id, const KoDbPropSpec& spec, const KoDbPropVariant& value)
{
    const std::u16string* stored = propertySetText(database, id);
    std::u16string text = stored && !stored->empty() ? *stored : emptyPropertySet(id);
    Guid found;
    if (!propertySetFormatId(text, found) || found != id)
        return false;
    if (!setPropertySetProperty(text, spec, value))
        return false;
    storePropertySetText(database, id, std::move(text));
    return true;
}

const Guid& summaryPropertySetId()
{
    static const Guid id{0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
    return id;
}

} // namespace kodb
