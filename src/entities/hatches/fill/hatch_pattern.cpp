// The hatch's pattern by name, its origin in the "TARN" extended data, and the pattern handed to every scale.

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/hatches/hatch.h>
#include <kodb/entities/hatches/hatch_context_data.h>
#include <kodb/geometry/linear/matrix2d.h>
#include <kodb/runtime/host/host_services.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/xdata.h"
#include "entities/hatches/context_data/hatch_context_data_imp.h"
#include "entities/hatches/fill/pattern_file.h"
#include "entities/hatches/hatch_imp.h"
#include "entities/hatches/messages.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char16_t* kApplication = u"TARN";
constexpr std::int16_t kOriginCode = 1010;

resbuf* newNode(std::int16_t code)
{
    return koutNewRb(code);
}

} // namespace

void KoDbImpHatch::setSolidPatternName()
{
    patternName = u"SOLID";
    if (style == KoDbHatch::kOuter)
        patternName += u",_O";
    else if (style == KoDbHatch::kIgnore)
        patternName += u",_I";
}

namespace {

// The hatch settings of the document globals, which the pattern reader works in, are the hatch's while it reads
// and the caller's again after.
class PatternSettings
{
public:
    explicit PatternSettings(KoDbGlobals* globals) : mGlobals(globals)
    {
        if (!mGlobals)
            return;
        mName = mGlobals->hatchPatternName();
        mScale = mGlobals->hatchPatternScale();
        mSpacing = mGlobals->hatchPatternSpacing();
        mAngle = mGlobals->hatchPatternAngle();
        mDouble = mGlobals->doubleHatchPattern();
    }
    ~PatternSettings()
    {
        if (!mGlobals)
            return;
        mGlobals->SetHatchPatternName(mName.c_str(), 0);
        mGlobals->SetHatchPatternScale(mScale, 0);
        mGlobals->SetHatchPatternSpacing(mSpacing, 0);
        mGlobals->SetHatchPatternAngle(mAngle, 0);
        mGlobals->SetDoubleHatchPattern(mDouble, 0);
    }
    PatternSettings(const PatternSettings&) = delete;
    PatternSettings& operator=(const PatternSettings&) = delete;

    // The request as the settings hold it, once they hold the hatch's.
    void take(kodb::PatternRequest& request) const
    {
        if (!mGlobals)
            return;
        mGlobals->SetHatchPatternName(request.name.substr(0, 34).c_str(), 0);
        mGlobals->SetHatchPatternScale(request.scale, 0);
        mGlobals->SetHatchPatternSpacing(request.spacing, 0);
        mGlobals->SetHatchPatternAngle(request.angle, 0);
        mGlobals->SetDoubleHatchPattern(request.isDouble ? 1 : 0, 0);
        request.name = mGlobals->hatchPatternName();
        request.scale = mGlobals->hatchPatternScale();
        request.spacing = mGlobals->hatchPatternSpacing();
        request.angle = mGlobals->hatchPatternAngle();
        request.isDouble = mGlobals->doubleHatchPattern() != 0;
    }
    // A pattern read stores its settings back, the name as it was given.
    void keep(const kodb::PatternRequest& request) const
    {
        if (!mGlobals)
            return;
        mGlobals->SetHatchPatternAngle(request.angle, 0);
        mGlobals->SetDoubleHatchPattern(request.isDouble ? 1 : 0, 0);
        mGlobals->SetHatchPatternScale(request.scale, 0);
        mGlobals->SetHatchPatternSpacing(request.spacing, 0);
        // Copied without memory: the hatch has already taken the pattern.
        char16_t name[35] = {};
        request.name.copy(name, 34);
        mGlobals->SetHatchPatternName(name, 0);
    }

private:
    KoDbGlobals* mGlobals;
    std::u16string mName;
    double mScale = 1.0;
    double mSpacing = 1.0;
    double mAngle = 0.0;
    std::int16_t mDouble = 0;
};

} // namespace

Tarn::ErrorStatus KoDbImpHatch::setPattern(KoDbHatch::HatchPatternType type, const char16_t* name)
{
    // Whatever needs memory comes before the first change, so that a shortage of either kind leaves the hatch as
    // it was; the drawing's pattern settings are the caller's again on every way out.
    try {
        kodb::PatternRequest request;
        request.name = name ? name : u"_U";
        request.type = type;
        request.angle = patternAngle;
        request.scale = patternScale;
        request.spacing = patternScale;
        request.isDouble = patternDouble;
        request.origin = originPoint();
        request.database = database();
        const PatternSettings settings(database() ? getGlobalsOf(database()) : nullptr);
        settings.take(request);
        kodb::PatternDefinition definition;
        if (!kodb::readPattern(request, definition))
            return Tarn::eInvalidInput;
        const KoDbHatch::HatchStyle named =
            definition.style >= 0 ? static_cast<KoDbHatch::HatchStyle>(definition.style) : style;
        if (definition.solid) {
            style = named;
            solidFill = true;
            patternType = KoDbHatch::kPreDefined;
            patternName = std::move(definition.name);
            settings.keep(request);
            evaluateHatch1(false);
            return Tarn::eOk;
        }
        pd_pat table;
        if (definition.style >= 0)
            table.style = static_cast<std::int16_t>(definition.style);
        std::u16string_view given(definition.name);
        if (!given.empty() && given[0] == u'_')
            given.remove_prefix(1);
        table.star = !given.empty() && given[0] == u'*' ? 0 : 1;
        for (int i = 0; i < definition.lines.length(); ++i) {
            const KoHatchPatLine& from = definition.lines[i];
            pd_pat::Line line;
            line.angle = from.angle;
            line.baseX = from.baseX;
            line.baseY = from.baseY;
            line.offsetX = from.offsetX;
            line.offsetY = from.offsetY;
            line.numDashes = static_cast<std::int16_t>(std::min(from.dashes.length(), 6));
            for (int j = 0; j < line.numDashes; ++j)
                line.dashes[j] = from.dashes[j];
            // A table that runs short of its lines' room is not the pattern: the hatch keeps the one it had.
            if (!table.append(line) && table.numLines < INT16_MAX)
                return Tarn::eOutOfMemory;
        }
        // The lines go in first, whole or not at all; name, type, fill and style follow them, needing no memory.
        if (const Tarn::ErrorStatus status = setHatchPattern(&table, patternAngle); status != Tarn::eOk)
            return status;
        style = named;
        solidFill = false;
        patternType = definition.userDefined   ? KoDbHatch::kUserDefined
                      : definition.fromOwnFile ? KoDbHatch::kCustomDefined
                                               : KoDbHatch::kPreDefined;
        patternName = std::move(definition.name);
        settings.keep(request);
        return Tarn::eOk;
    } catch (const std::bad_alloc&) {
        return Tarn::eOutOfMemory;
    }
}

bool pd_pat::append(const Line& line)
{
    if (line.numDashes < 0 || line.numDashes > 6 || numLines == INT16_MAX)
        return false;
    if (lines.append(line) < 0)
        return false;
    ++numLines;
    return true;
}

Tarn::ErrorStatus KoDbImpHatch::setHatchPattern(const pd_pat* table, double angle)
{
    if (!table)
        return Tarn::eInvalidInput;
    // A count beyond the lines held, or a dash count beyond six, reads no further than the table holds.
    const int count = std::clamp<int>(table->numLines, 0, table->lines.length());
    KoHatchPattern pattern;
    for (int i = 0; i < count; ++i) {
        const pd_pat::Line& line = table->lines[i];
        const int numDashes = std::clamp<int>(line.numDashes, 0, 6);
        KoGeDoubleArray dashes;
        for (int j = 0; j < numDashes; ++j)
            dashes.append(line.dashes[j]);
        const int at =
            pattern.append(KoHatchPatLine(line.angle, line.baseX, line.baseY, line.offsetX, line.offsetY, dashes));
        // A family or a dash that found no room leaves the hatch with the pattern it had.
        if (at < 0 || pattern[at].dashes.length() != numDashes)
            return Tarn::eOutOfMemory;
    }
    return storePattern(pattern, angle);
}

// Each scale keeps the pattern at its own size: the lines are scaled about the origin by the data's pattern scale.
Tarn::ErrorStatus KoDbImpHatch::storePattern(const KoHatchPattern& pattern, double baseAngle)
{
    // Every data takes the pattern or none does: the patterns they had are kept aside until all have the new one.
    std::vector<KoDbHatchScaleContextData*> data;
    std::vector<KoHatchPattern> before;
    KoGePoint2d origin;
    try {
        forEachData([&](KoDbHatchScaleContextData& each) {
            data.push_back(&each);
            before.push_back(kodb::wholePattern(each.scaleImp()->pattern));
        });
        origin = originPoint();
    } catch (const std::bad_alloc&) {
        return Tarn::eOutOfMemory;
    }
    for (std::size_t at = 0; at < data.size(); ++at) {
        const Tarn::ErrorStatus status = data[at]->setHatchPattern(pattern);
        if (status != Tarn::eOk) {
            for (std::size_t back = 0; back < at; ++back)
                data[back]->scaleImp()->pattern = std::move(before[back]);
            return status;
        }
    }
    const KoGeVector3d plane = normal;
    for (KoDbHatchScaleContextData* each : data) {
        const double scale = each->patternScale();
        (void)each->setPatternBaseAngle(baseAngle, plane);
        if (scale != 1.0 && scale > 0.0)
            (void)each->transformPatternBy(KoGeMatrix2d::scaling(scale, origin));
    }
    densityCheck = true;
    evaluateHatch1(false);
    return Tarn::eOk;
}

// Read in place: a chain of the data would need memory, and one that ran short would lose the origin to (0, 0)
// unseen, the pattern laid out and scaled about the wrong point.
KoGePoint2d KoDbImpHatch::originPoint() const
{
    KoGePoint2d origin(0.0, 0.0);
    const XDataChain* block = kodb::xDataBlockOf(*hatch(), kApplication);
    for (std::int32_t offset = 0; block && offset < block->length;) {
        const std::int32_t size = packedValueSize(block->data, block->length, offset, false);
        if (size < 0)
            break;
        if (kodb::ztx::kXDataString + block->data[offset] == kOriginCode) {
            double xy[2] = {};
            std::memcpy(xy, block->data + offset + 1, sizeof xy);
            origin.set(xy[0], xy[1]);
            break;
        }
        offset += 1 + size;
    }
    return origin;
}

// Only the origin item changes: whatever else the hatch keeps under "TARN" stays.
Tarn::ErrorStatus KoDbImpHatch::setOriginPoint(const KoGePoint2d& origin)
{
    // A hatch in no drawing names its application in the host's working drawing, as its extended data do.
    KoDbDatabase* drawing = database();
    if (!drawing)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            drawing = host->workingDatabase();
    if (!drawing)
        return Tarn::eNoDatabase;
    if (!kodb::registerApplication(drawing, kApplication))
        return Tarn::eRegappIdNotFound;
    resbuf* chain = hatch()->xData(kApplication);
    if (!chain) {
        chain = newNode(kodb::ztx::kXDataAppName);
        if (!chain || koutNewString(kApplication, chain->resval.rstring) != Tarn::eOk) {
            (void)koutRelRb(chain);
            return Tarn::eOutOfMemory;
        }
    }
    resbuf* found = nullptr;
    resbuf* tail = chain;
    for (resbuf* item = chain; item; item = item->rbnext) {
        if (!found && item->restype == kOriginCode)
            found = item;
        tail = item;
    }
    if (!found) {
        found = newNode(kOriginCode);
        if (!found) {
            (void)koutRelRb(chain);
            return Tarn::eOutOfMemory;
        }
        tail->rbnext = found;
    }
    found->resval.rpoint[0] = origin.x;
    found->resval.rpoint[1] = origin.y;
    found->resval.rpoint[2] = 0.0;
    // Held from here on, so that a failed allocation while it is set loses nothing.
    const resbufPointer held(chain);
    const Tarn::ErrorStatus status = hatch()->setXData(chain);
    return status;
}

bool isHatchPatternNameSimple(const char16_t* name)
{
    if (!name)
        return false;
    const std::u16string_view text(name);
    if (text == u"_U" || text.rfind(u"_U,", 0) == 0)
        return true;
    // The local one-letter name, alone or before a comma.
    const std::u16string letter = kodb::messageText(kodb::msg::hatchUserPatternLetter);
    return !text.empty() && !letter.empty() && text[0] == letter[0] && (text.size() == 1 || text[1] == u',');
}
