/*
 * Carries header variables to and from texts in the drawing's variable dictionary, for those that
 * a given file version does not hold elsewhere. For writing, kRows is walked, each value is
 * compared with the default for the target version, and the resulting texts go to the dictionary
 * in one list. For reading, setupNewerVariables first puts defaults into the header and then lets
 * the dictionary replace them. The two directions depend on each other: a value left out as a
 * default returns only if the reader sets up the same default. The tables of both must therefore
 * change together.
 */
#include <kodb/database/header/dictionary_variables.h>
#include <kodb/database/header/header.h>
#include <kodb/foundation/basics/format_versions.h>

#include "database/header/annotation_scale_hooks.h"
#include "database/header/variable_dictionary_hooks.h"

#include <cstdio>

using kodb::HeaderKey;
using kodb::HeaderValue;

namespace kodb {

namespace {

template <typename... Args>
std::u16string formatted(const char* format, Args... args)
{
    // The first pass only measures. The buffer has one byte more for the terminating zero, which
    // the last resize cuts off again; a failed or empty format gives an empty text.
    const int size = std::snprintf(nullptr, 0, format, args...);
    if (size <= 0)
        return {};
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(bytes.data(), bytes.size(), format, args...);
    bytes.resize(static_cast<std::size_t>(size));
    // Each byte becomes one UTF-16 unit, which is right for the plain digits, signs and separators
    // produced here.
    return std::u16string(bytes.begin(), bytes.end());
}

enum class Shape { kInt, kReal, kPoint, kText };

// A row of the copy: which header variable, how it is written and from which version on it no longer is.
struct Row
{
    HeaderKey key;
    Shape shape;
    // Passed on in the write as it stands; it plays no part in deciding create.
    bool makesDictionary;
    std::int32_t lastVersion; // written for target versions up to this one
};

// The largest 32-bit integer: no version is greater, so such a row is never skipped.
constexpr std::int32_t kAll = 0x7FFFFFFF;

// The rows match the reading tables further down: kAll rows are in kAlways, those up to kZsf2004
// in kUpTo23, and those up to kZsf2007 in kUpTo25 or kAlwaysRemoved. A variable added here needs
// an entry there, or its text is written and not read back.
constexpr Row kRows[] = {
    {HeaderKey::kDrawordectl, Shape::kInt, true, kAll},
    {HeaderKey::kFieldeval, Shape::kInt, true, kAll},
    {HeaderKey::kUpdatethumbnail, Shape::kInt, true, kAll},
    {HeaderKey::kDefaultviewcategory, Shape::kText, false, kAll},
    {HeaderKey::kOleframe, Shape::kInt, false, kAll},
    {HeaderKey::kMsolescale, Shape::kReal, false, kAll},
    {HeaderKey::kHpinherit, Shape::kInt, false, kAll},
    {HeaderKey::kHporigin, Shape::kPoint, false, kAll},
    {HeaderKey::kMsltscale, Shape::kInt, false, kAll},
    {HeaderKey::kAnnoallvisible, Shape::kInt, false, kAll},
    {HeaderKey::kAnnotativezsf, Shape::kInt, false, kAll},
    {HeaderKey::kMleaderscale, Shape::kReal, false, kAll},
    {HeaderKey::kCdyndisplaymode, Shape::kInt, false, kAll},
    {HeaderKey::kGeomarkervisibility, Shape::kInt, false, kAll},
    {HeaderKey::kPreviewtype, Shape::kInt, false, kAll},
    {HeaderKey::kPdfframe, Shape::kInt, false, kAll},
    {HeaderKey::kLightingunits, Shape::kInt, false, kAll},
    {HeaderKey::kLightsinblocks, Shape::kInt, false, kAll},
    {HeaderKey::kLayereval, Shape::kInt, false, kAll},
    {HeaderKey::kLayernotify, Shape::kInt, false, kAll},
    {HeaderKey::kDxeval, Shape::kInt, false, kAll},
    {HeaderKey::kSortents, Shape::kInt, true, KoDb::kZsf2004},
    {HeaderKey::kIndexctl, Shape::kInt, true, KoDb::kZsf2004},
    {HeaderKey::kHidetext, Shape::kInt, true, KoDb::kZsf2004},
    {HeaderKey::kXclipframe, Shape::kInt, true, KoDb::kZsf2004},
    {HeaderKey::kHalogap, Shape::kInt, true, KoDb::kZsf2004},
    {HeaderKey::kObscolor, Shape::kInt, true, KoDb::kZsf2004},
    {HeaderKey::kObsltype, Shape::kInt, true, KoDb::kZsf2004},
    {HeaderKey::kIntersectiondisplay, Shape::kInt, true, KoDb::kZsf2004},
    {HeaderKey::kIntersectioncolor, Shape::kInt, true, KoDb::kZsf2004},
    {HeaderKey::kDimassoc, Shape::kInt, false, KoDb::kZsf2004},
    {HeaderKey::kProjectname, Shape::kText, true, KoDb::kZsf2004},
    {HeaderKey::kStepspersec, Shape::kReal, true, KoDb::kZsf2007},
    {HeaderKey::kStepsize, Shape::kReal, true, KoDb::kZsf2007},
    {HeaderKey::kSolidhist, Shape::kInt, true, KoDb::kZsf2007},
    {HeaderKey::kShowhist, Shape::kInt, true, KoDb::kZsf2007},
    {HeaderKey::kCameradisplay, Shape::kInt, true, KoDb::kZsf2007},
    {HeaderKey::kLenslength, Shape::kReal, true, KoDb::kZsf2007},
    {HeaderKey::kCameraheight, Shape::kReal, true, KoDb::kZsf2007},
    {HeaderKey::kZpfframe, Shape::kInt, true, KoDb::kZsf2007},
    {HeaderKey::kDgnframe, Shape::kInt, true, KoDb::kZsf2007},
    {HeaderKey::kPsolwidth, Shape::kReal, true, KoDb::kZsf2007},
    {HeaderKey::kPsolheight, Shape::kReal, true, KoDb::kZsf2007},
    {HeaderKey::kLoftang1, Shape::kReal, true, KoDb::kZsf2007},
    {HeaderKey::kLoftang2, Shape::kReal, true, KoDb::kZsf2007},
    {HeaderKey::kLoftmag1, Shape::kReal, true, KoDb::kZsf2007},
    {HeaderKey::kLoftmag2, Shape::kReal, true, KoDb::kZsf2007},
    {HeaderKey::kLoftparam, Shape::kInt, true, KoDb::kZsf2007},
    {HeaderKey::kLoftnormals, Shape::kInt, true, KoDb::kZsf2007},
    {HeaderKey::kLatitude, Shape::kReal, true, KoDb::kZsf2007},
    {HeaderKey::kLongitude, Shape::kReal, true, KoDb::kZsf2007},
    {HeaderKey::kNorthdirection, Shape::kReal, true, KoDb::kZsf2007},
    {HeaderKey::kTimezone, Shape::kInt, true, KoDb::kZsf2007},
    {HeaderKey::kLightglyphdisplay, Shape::kInt, true, KoDb::kZsf2007},
    {HeaderKey::kCshadow, Shape::kInt, true, KoDb::kZsf2007},
    {HeaderKey::kShadowplanelocation, Shape::kReal, true, KoDb::kZsf2007},
};

// The maintenance releases of version 27 from which the defaults of some variables change: model-space linetype
// scaling on, photometric lighting units, and layers no longer evaluated.
constexpr std::int32_t kFirstScaledLinetypesMaintenance = 15;
constexpr std::int32_t kFirstPhotometricMaintenance = 17;
constexpr std::int32_t kFirstUnevaluatedLayersMaintenance = 47;

// The default against which a value is compared, where it depends on the target.
HeaderValue defaultFor(HeaderKey key, std::int32_t version, std::int32_t maintenance)
{
    // The maintenance number counts only within kZsf2010; a later version has the new default
    // whatever its number. At kZsf2010, maintenance 46 still evaluates layers by default and 47 no
    // longer does.
    const bool layersEvaluatedByDefault =
        (version == KoDb::kZsf2010 && maintenance >= kFirstUnevaluatedLayersMaintenance) || version > KoDb::kZsf2010;
    switch (key) {
    case HeaderKey::kMsltscale:
        return HeaderValue::ofInt(version >= KoDb::kZsf2010 && maintenance >= kFirstScaledLinetypesMaintenance ? 1 : 0);
    case HeaderKey::kLightingunits:
        // Under kZsf2010 with maintenance 16 the default is 0, with 17 it is 2.
        // setupNewerVariables makes the same choice when reading.
        return HeaderValue::ofInt(
            (version == KoDb::kZsf2010 && maintenance >= kFirstPhotometricMaintenance) || version > KoDb::kZsf2010 ? 2
                                                                                                                   : 0);
    // The two layer variables change together: 1 and 15 before the change, 0 and 0 from it on.
    case HeaderKey::kLayereval: return HeaderValue::ofInt(layersEvaluatedByDefault ? 0 : 1);
    case HeaderKey::kLayernotify: return HeaderValue::ofInt(layersEvaluatedByDefault ? 0 : 15);
    // The same 0 that setupNewerVariables stores for the versions that take this variable from the
    // dictionary.
    case HeaderKey::kHidetext: return HeaderValue::ofInt(0);
    case HeaderKey::kProjectname:
    case HeaderKey::kDefaultviewcategory: return HeaderValue::ofText(u"");
    default: return initialHeaderValue(key);
    }
}

std::u16string textOf(const HeaderValue& value, Shape shape)
{
    switch (shape) {
    case Shape::kInt: return dictionaryIntText(value.integer);
    case Shape::kReal: return dictionaryRealText(value.real[0]);
    case Shape::kPoint: return dictionaryPointText(value.point2d());
    default: return value.text;
    }
}

} // namespace

std::u16string dictionaryIntText(std::int32_t value)
{
    return formatted("%d", value);
}

std::u16string dictionaryRealText(double value)
{
    // %f keeps six decimals: 50.0 becomes "50.000000", and 0.0000004 becomes "0.000000".
    return formatted("%f", value);
}

std::u16string dictionaryPointText(const KoGePoint2d& point)
{
    // The semicolon is what scanPoint expects between the numbers, directly after the first: (1.5,
    // 2) becomes "1.500000;2.000000".
    return formatted("%f;%f", point.x, point.y);
}

// Makes the list without touching the dictionary. Each row that applies to the version gives one
// entry, also when create is false, so the receiver has the current text of variables that need
// not be created.
std::vector<DictionaryVariableWrite> dictionaryVariableWrites(const KoDbHeader& header, std::int32_t version,
                                                              std::int32_t maintenance)
{
    std::vector<DictionaryVariableWrite> writes;
    for (const Row& row : kRows) {
        if (version > row.lastVersion)
            continue;
        const HeaderVariable& variable = headerVariable(row.key);
        const HeaderValue& value = header.value(row.key);
        const HeaderValue fallback = defaultFor(row.key, version, maintenance);
        // The variable's own type decides how the two values are compared. This is the general
        // rule; the switch below replaces it for single variables.
        bool create = !value.equals(fallback, variable.type);
        // A real is carried in the variable as six decimals: one that gives the default's text carries nothing
        // that the default lacks. A value read back from a text file, a last digit away from its default, then
        // makes no variable that the first write left out.
        if (create && (row.shape == Shape::kReal || row.shape == Shape::kPoint))
            create = textOf(value, row.shape) != textOf(fallback, row.shape);
        switch (row.key) {
        case HeaderKey::kIndexctl:
        // Created even at their default values. For kDimassoc the reader's starting value comes
        // from kDimaso and not from a fixed default, so a missing entry could read back as
        // something else.
        case HeaderKey::kDimassoc: create = true; break;
        // Here 0 counts as nothing to store, whatever the default is.
        case HeaderKey::kSortents: create = value.integer != 0; break;
        case HeaderKey::kDefaultviewcategory:
            // The header keeps no difference between a missing and an empty category: only a text is created.
            create = !value.text.empty();
            break;
        default: break;
        }
        writes.push_back({variable.name, textOf(value, row.shape), create, row.makesDictionary});
    }
    return writes;
}

} // namespace kodb

void KoDbHeader::writeDictionaryVariables(std::int32_t version, std::int32_t maintenance)
{
    // The two current styles are object ids, which kRows has no shape for, so they are written
    // apart, each along with the dictionary that holds its styles.
    kodb::writeStyleVariable(mDatabase, u"CTABLESTYLE", value(HeaderKey::kCtablestyle).id,
                             filedObject(FiledObject::kTableStyleDictionary), version);
    kodb::writeStyleVariable(mDatabase, u"CMLEADERSTYLE", value(HeaderKey::kCmleaderstyle).id,
                             filedObject(FiledObject::kMLeaderStyleDictionary), version);
    kodb::applyDictionaryVariableWrites(mDatabase, kodb::dictionaryVariableWrites(*this, version, maintenance));
}

namespace kodb {

namespace {

bool scanInt(const std::u16string& text, std::int32_t& value)
{
    const std::string bytes(text.begin(), text.end());
    int parsed = 0;
    char rest = 0;
    // The %c catches anything left after the number, so the count is 1 only for a number alone:
    // "12" and "12 " pass, "12.5" and "12abc" give 2, and an empty text gives EOF. On failure
    // value is left as it was.
    if (std::sscanf(bytes.c_str(), "%d %c", &parsed, &rest) != 1)
        return false;
    value = parsed;
    return true;
}

bool scanReal(const std::u16string& text, double& value)
{
    const std::string bytes(text.begin(), text.end());
    char rest = 0;
    // Value may be written even when the answer is false: "50x" stores 50 and then counts 2.
    // Callers must use it only on true.
    return std::sscanf(bytes.c_str(), "%lf %c", &value, &rest) == 1;
}

bool scanPoint(const std::u16string& text, double& x, double& y)
{
    const std::string bytes(text.begin(), text.end());
    char rest = 0;
    // Exactly two numbers must be found: "1.5;2" passes, "1.5" counts 1 and "1.5;2;3" counts 3. As
    // with scanReal, x and y may have changed on false.
    return std::sscanf(bytes.c_str(), "%lf;%lf %c", &x, &y, &rest) == 2;
}

// How a text becomes a value. The last two and kSwitch narrow an integer: "6" gives 1 as kSwitch,
// 0 as kLowBit and 2 as kLowTwoBits, while kInt keeps 6.
enum class Taken { kInt, kSwitch, kReal, kPoint, kText, kLowBit, kLowTwoBits };

struct Taking
{
    HeaderKey key;
    Taken how;
    bool removed; // taken out of the dictionary once read
};

void take(KoDbHeader& header, DictionaryVariableSource& source, const Taking& taking)
{
    const char16_t* name = headerVariable(taking.key).name;
    std::u16string text;
    // A variable missing from the dictionary leaves the header alone, so the default set up before
    // stays in force.
    if (!source.find(name, text))
        return;
    std::int32_t integer = 0;
    double x = 0.0;
    double y = 0.0;
    switch (taking.how) {
    case Taken::kReal:
        // A text that is not a number is passed over and the header keeps its value; x is a local,
        // so what a failed scan leaves in it goes nowhere.
        if (scanReal(text, x))
            header.storeValue(taking.key, HeaderValue::ofReal(x));
        break;
    case Taken::kPoint:
        if (scanPoint(text, x, y))
            header.storeValue(taking.key, HeaderValue::ofPoint(x, y));
        break;
    case Taken::kText: header.storeValue(taking.key, HeaderValue::ofText(text.c_str())); break;
    default:
        // The integer kinds share this branch: one scan, then the narrowing that the kind asks
        // for. kInt passes through unchanged.
        if (!scanInt(text, integer))
            break;
        if (taking.how == Taken::kSwitch)
            integer = integer != 0 ? 1 : 0;
        else if (taking.how == Taken::kLowBit)
            integer &= 1;
        else if (taking.how == Taken::kLowTwoBits)
            integer &= 3;
        header.storeValue(taking.key, HeaderValue::ofInt(integer));
        break;
    }
    // Reached also when the text could not be scanned: an entry marked for removal goes as soon as
    // it was found.
    if (taking.removed)
        source.remove(name);
}

// Read for every version, matching the kAll rows of the writer.
constexpr Taking kAlways[] = {
    {HeaderKey::kDrawordectl, Taken::kInt, false},       {HeaderKey::kFieldeval, Taken::kInt, false},
    {HeaderKey::kUpdatethumbnail, Taken::kInt, false},   {HeaderKey::kDefaultviewcategory, Taken::kText, false},
    {HeaderKey::kOleframe, Taken::kInt, false},          {HeaderKey::kMsolescale, Taken::kReal, false},
    {HeaderKey::kHpinherit, Taken::kSwitch, false},      {HeaderKey::kHporigin, Taken::kPoint, false},
    {HeaderKey::kAnnoallvisible, Taken::kSwitch, false}, {HeaderKey::kAnnotativezsf, Taken::kSwitch, false},
    {HeaderKey::kMsltscale, Taken::kSwitch, false},      {HeaderKey::kMleaderscale, Taken::kReal, false},
    {HeaderKey::kCdyndisplaymode, Taken::kInt, false},   {HeaderKey::kGeomarkervisibility, Taken::kSwitch, false},
    {HeaderKey::kPreviewtype, Taken::kInt, false},       {HeaderKey::kLightingunits, Taken::kInt, false},
    {HeaderKey::kLightsinblocks, Taken::kSwitch, false}, {HeaderKey::kLayereval, Taken::kInt, false},
    {HeaderKey::kLayernotify, Taken::kInt, false},       {HeaderKey::kDxeval, Taken::kInt, false},
    {HeaderKey::kPdfframe, Taken::kInt, false},
};

// Read only for versions up to kZsf2004.
constexpr Taking kUpTo23[] = {
    {HeaderKey::kSortents, Taken::kInt, false},          {HeaderKey::kIndexctl, Taken::kLowTwoBits, false},
    {HeaderKey::kHidetext, Taken::kLowBit, false},       {HeaderKey::kXclipframe, Taken::kLowBit, false},
    {HeaderKey::kHalogap, Taken::kInt, false},           {HeaderKey::kObscolor, Taken::kInt, false},
    {HeaderKey::kObsltype, Taken::kInt, false},          {HeaderKey::kIntersectiondisplay, Taken::kInt, false},
    {HeaderKey::kIntersectioncolor, Taken::kInt, false}, {HeaderKey::kDimassoc, Taken::kLowTwoBits, false},
    {HeaderKey::kProjectname, Taken::kText, false},
};

// Read only for versions up to kZsf2007. The entries from kPsolwidth on are taken out of the
// dictionary after reading, the ones before it stay.
constexpr Taking kUpTo25[] = {
    {HeaderKey::kStepspersec, Taken::kReal, false},     {HeaderKey::kStepsize, Taken::kReal, false},
    {HeaderKey::kSolidhist, Taken::kInt, false},        {HeaderKey::kShowhist, Taken::kInt, false},
    {HeaderKey::kCameradisplay, Taken::kSwitch, false}, {HeaderKey::kLenslength, Taken::kReal, false},
    {HeaderKey::kCameraheight, Taken::kReal, false},    {HeaderKey::kZpfframe, Taken::kInt, false},
    {HeaderKey::kDgnframe, Taken::kInt, false},         {HeaderKey::kPsolwidth, Taken::kReal, true},
    {HeaderKey::kPsolheight, Taken::kReal, true},       {HeaderKey::kLoftang1, Taken::kReal, true},
    {HeaderKey::kLoftang2, Taken::kReal, true},         {HeaderKey::kLoftmag1, Taken::kReal, true},
    {HeaderKey::kLoftmag2, Taken::kReal, true},         {HeaderKey::kLoftparam, Taken::kInt, true},
    {HeaderKey::kLoftnormals, Taken::kInt, true},       {HeaderKey::kLatitude, Taken::kReal, true},
    {HeaderKey::kLongitude, Taken::kReal, true},        {HeaderKey::kNorthdirection, Taken::kReal, true},
    {HeaderKey::kTimezone, Taken::kInt, true},          {HeaderKey::kLightglyphdisplay, Taken::kInt, true},
};

// Looked for and removed whatever the version, although the writer lists them only up to kZsf2007.
constexpr Taking kAlwaysRemoved[] = {
    {HeaderKey::kCshadow, Taken::kInt, true},
    {HeaderKey::kShadowplanelocation, Taken::kReal, true},
};

} // namespace

void takeDictionaryVariables(KoDbHeader& header, DictionaryVariableSource& source, std::int32_t version)
{
    for (const Taking& taking : kAlways)
        take(header, source, taking);
    // The version limits are cumulative: a file of kZsf2004 goes through all four tables, one of
    // kZsf2007 skips kUpTo23, and a later one uses only kAlways and kAlwaysRemoved. No variable
    // stands in two tables, so their order does not affect the result.
    if (version <= KoDb::kZsf2004)
        for (const Taking& taking : kUpTo23)
            take(header, source, taking);
    if (version <= KoDb::kZsf2007)
        for (const Taking& taking : kUpTo25)
            take(header, source, taking);
    for (const Taking& taking : kAlwaysRemoved)
        take(header, source, taking);
}

} // namespace kodb

void KoDbHeader::setupNewerVariables(std::int32_t version, std::int32_t maintenance)
{
    // Puts a variable back to its initial value, the same one that defaultFor falls back on when
    // writing.
    auto reset = [this](HeaderKey key) { storeValue(key, kodb::initialHeaderValue(key)); };
    for (const HeaderKey key :
         {HeaderKey::kDrawordectl, HeaderKey::kFieldeval, HeaderKey::kUpdatethumbnail, HeaderKey::kDefaultviewcategory,
          HeaderKey::kOleframe, HeaderKey::kMsolescale, HeaderKey::kHpinherit, HeaderKey::kHporigin})
        reset(key);
    storeValue(
        HeaderKey::kMsltscale,
        HeaderValue::ofInt(version >= KoDb::kZsf2010 && maintenance >= kodb::kFirstScaledLinetypesMaintenance ? 1 : 0));
    // The current annotation scale is set up again from the scale list, with automatic scaling off meanwhile.
    storeValue(HeaderKey::kCannoscale, HeaderValue::ofId(KoDbObjectId::kNull));
    restoreCannoscale();
    for (const HeaderKey key :
         {HeaderKey::kAnnoallvisible, HeaderKey::kAnnotativezsf, HeaderKey::kMleaderscale, HeaderKey::kCdyndisplaymode,
          HeaderKey::kGeomarkervisibility, HeaderKey::kPreviewtype, HeaderKey::kPdfframe})
        reset(key);
    // These conditions must stay equal to those in defaultFor: the writer leaves out a value that
    // equals its default, and only the same default here brings it back.
    const bool newLighting =
        version > KoDb::kZsf2010 || (version == KoDb::kZsf2010 && maintenance >= kodb::kFirstPhotometricMaintenance);
    const bool newLayers = version > KoDb::kZsf2010 ||
                           (version == KoDb::kZsf2010 && maintenance >= kodb::kFirstUnevaluatedLayersMaintenance);
    storeValue(HeaderKey::kLightingunits, HeaderValue::ofInt(newLighting ? 2 : 0));
    storeValue(HeaderKey::kLayereval, HeaderValue::ofInt(newLayers ? 0 : 1));
    storeValue(HeaderKey::kLayernotify, HeaderValue::ofInt(newLayers ? 0 : 15));
    reset(HeaderKey::kLightsinblocks);
    reset(HeaderKey::kDxeval);
    // Reset only for versions that may carry these in the dictionary; for later ones the values
    // already in the header are kept.
    if (version <= KoDb::kZsf2007)
        for (const HeaderKey key :
             {HeaderKey::kStepspersec,       HeaderKey::kStepsize,       HeaderKey::kLenslength,
              HeaderKey::kCameraheight,      HeaderKey::kCameradisplay,  HeaderKey::kZpfframe,
              HeaderKey::kDgnframe,          HeaderKey::kSolidhist,      HeaderKey::kShowhist,
              HeaderKey::kPsolwidth,         HeaderKey::kPsolheight,     HeaderKey::kLoftparam,
              HeaderKey::kLoftnormals,       HeaderKey::kLoftang1,       HeaderKey::kLoftang2,
              HeaderKey::kLoftmag1,          HeaderKey::kLoftmag2,       HeaderKey::kLatitude,
              HeaderKey::kLongitude,         HeaderKey::kNorthdirection, HeaderKey::kTimezone,
              HeaderKey::kLightglyphdisplay, HeaderKey::kCshadow,        HeaderKey::kShadowplanelocation})
            reset(key);
    restoreCtablestyle();
    restoreCmleaderstyle();
    if (version <= KoDb::kZsf2004) {
        // Without an entry of its own kDimassoc follows the older kDimaso, cut to the two low bits
        // that kLowTwoBits also allows: 1 stays 1, and 5 would become 1.
        storeValue(HeaderKey::kDimassoc, HeaderValue::ofInt(value(HeaderKey::kDimaso).integer & 3));
        storeValue(HeaderKey::kHidetext, HeaderValue::ofInt(0));
    }
    // This comes last so that the values found in the dictionary replace the defaults set above;
    // called earlier, it would have its results overwritten by them.
    kodb::takeVariablesFromDictionary(*this, version);
}
