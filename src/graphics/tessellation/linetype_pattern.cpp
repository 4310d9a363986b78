#include <kodb/graphics/tessellation/linetype_pattern.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSlack = 1e-10;

double absoluteLength(const KoGiPatternState& state, std::int32_t element)
{
    return element < 0 ? state.openingLength : std::fabs(state.pattern.elements[element].length);
}

// Finds the element in which an offset into one pattern falls.
void startInsidePattern(KoGiPatternState& state, double offset)
{
    const KoGiLinetypePattern& pattern = state.pattern;
    offset = std::fmod(offset, pattern.patternLength);
    double before = 0.0;
    state.element = 0;
    for (std::int32_t i = 0; i < pattern.elementCount; ++i) {
        const double length = std::fabs(pattern.elements[i].length);
        if (before + length > offset) {
            state.element = i;
            state.consumed = offset - before;
            return;
        }
        before += length;
    }
    state.consumed = 0.0;
}

void makeContinuous(KoGiPatternState& state)
{
    state.continuous = true;
    state.dotsOnly = false;
}

// Not even one pattern fits: a linetype of dots and gaps shows dots at the ends, any other a plain line.
void setUpShortPath(KoGiPatternState& state)
{
    const KoGiLinetypePattern& p = state.pattern;
    makeContinuous(state);
    if (p.elementCount < 2 || p.elements[0].length != 0.0 || p.elements[1].length >= 0.0)
        return;
    for (std::int32_t i = 2; i < p.elementCount; ++i)
        if (p.elements[i].length > 0.0 || p.elements[i].shapeCode > 0)
            return;
    state.continuous = false;
    state.dotsOnly = true;
}

void setUpScaledToFit(KoGiPatternState& state, std::int32_t count)
{
    KoGiLinetypePattern& p = state.pattern;
    const double leftover = state.totalLength - count * p.patternLength;
    const double shortfall = (count + 1) * p.patternLength - state.totalLength;
    if (leftover > shortfall)
        ++count;
    count = std::max(count, 2);
    const double factor = state.totalLength / (count * p.patternLength);
    for (std::int32_t i = 0; i < p.elementCount; ++i)
        p.elements[i].length *= factor;
    p.patternLength *= factor;
    startInsidePattern(state, state.startOffset);
}

void setUpAligned(KoGiPatternState& state, std::int32_t count)
{
    const KoGiLinetypePattern& p = state.pattern;
    const double first = std::fabs(p.elements[0].length);
    state.openingLength = (state.totalLength - (count * p.patternLength - first)) / 2.0;
    if (first / 2.0 > state.openingLength + kSlack) {
        if (count == 1)
            return makeContinuous(state);
        state.openingLength += p.patternLength / 2.0;
        --count;
    }
    state.patternsLeft = count;
    double offset = state.startOffset;
    if (state.openingLength + kSlack >= offset) {
        state.element = -1;
        state.consumed = offset;
    } else {
        offset -= state.openingLength;
        const auto whole = static_cast<std::int32_t>(offset / p.patternLength);
        state.patternsLeft -= whole;
        startInsidePattern(state, offset - whole * p.patternLength);
    }
    if (state.patternsLeft <= 0) {
        state.patternsLeft = 0;
        state.element = -2;
        state.consumed = 0.0;
    }
}

// The element after the current one; for an aligned pattern each wrap uses a pattern up, and the closing dash
// follows the last.
void nextElement(KoGiPatternState& state)
{
    state.consumed = 0.0;
    if (state.element == -2) {
        state.patternsLeft = -1;
        return;
    }
    std::int32_t next = state.element == -1 ? 1 : state.element + 1;
    if (next >= state.pattern.elementCount) {
        next = 0;
        if (state.alignment == 'A' && --state.patternsLeft <= 0) {
            state.patternsLeft = 0;
            next = -2;
        }
    }
    state.element = next;
}

} // namespace

KoGiPatternSink::~KoGiPatternSink() = default;
void KoGiPatternSink::shape(std::int32_t, const KoGePoint3d&, const KoGeVector3d&, const KoGeVector3d&) {}
void KoGiPatternSink::flush() {}

void kogiSetupLinetypePattern(double totalLength, double startOffset, const KoGiLinetypePattern* pattern, double scale,
                              KoGiPatternState& state)
{
    state = KoGiPatternState{};
    state.totalLength = totalLength;
    state.startOffset = startOffset;
    if (!pattern || pattern->elementCount <= 0)
        return;
    state.pattern = *pattern;
    KoGiLinetypePattern& p = state.pattern;
    p.elementCount = std::min(p.elementCount, KoGiLinetypePattern::kMaxElements);
    for (std::int32_t i = 0; i < p.elementCount; ++i)
        state.complex = state.complex || p.elements[i].shapeCode > 0;
    if (scale != 1.0) {
        for (std::int32_t i = 0; i < p.elementCount; ++i) {
            p.elements[i].length *= scale;
            for (int k = 0; k < 3; ++k)
                p.elements[i].placing[k] *= scale;
        }
        p.patternLength *= scale;
    }
    // A pattern of dots alone has no length to lay out: it is drawn as a plain line.
    if (!(p.patternLength > 0.0) || !std::isfinite(p.patternLength) || !std::isfinite(totalLength))
        return;
    state.alignment = p.alignment;
    if (state.alignment != 'A' && state.alignment != 'S')
        return;
    state.continuous = false;
    const double patterns = totalLength / p.patternLength + kSlack;
    if (patterns < 1.0)
        return setUpShortPath(state);
    const auto count = static_cast<std::int32_t>(std::min(patterns, 1e9));
    if (state.alignment == 'S')
        setUpScaledToFit(state, count);
    else
        setUpAligned(state, count);
}

double kogiSetupPolylinePattern(std::uint32_t count, const KoGePoint3d* points, const KoGiLinetypePattern* pattern,
                                double scale, KoGiPatternState& state)
{
    double length = 0.0;
    for (std::uint32_t i = 1; i < count; ++i)
        length += points[i - 1].distanceTo(points[i]);
    kogiSetupLinetypePattern(length, 0.0, pattern, scale, state);
    return length;
}

void kogiWalkPatternSegment(const KoGePoint3d& from, const KoGePoint3d& to, KoGiPatternState& state,
                            KoGiPatternSink& sink)
{
    const double length = from.distanceTo(to);
    if (length > 0.0)
        state.direction = (to - from) * (1.0 / length);
    KoGeVector3d side = state.extrusion.crossProduct(state.direction);
    side.normalize();
    if (state.continuous) {
        sink.piece(from, to);
    } else if (state.dotsOnly) {
        sink.piece(from, from);
        sink.piece(to, to);
    } else {
        const KoGiLinetypePattern& p = state.pattern;
        const bool dotEnds = p.elements[0].length == 0.0;
        KoGePoint3d at = from;
        double left = length;
        while (state.patternsLeft >= 0) {
            const std::int32_t element = state.element;
            const double remaining = absoluteLength(state, element) - state.consumed;
            const bool drawn = element < 0 || p.elements[element].length >= 0.0;
            const bool asDot = element < 0 && dotEnds;
            if (remaining > left + kSlack) {
                if (asDot && element == -1 && state.consumed == 0.0)
                    sink.piece(at, at);
                else if (drawn && !asDot)
                    sink.piece(at, to);
                state.consumed += left;
                break;
            }
            const KoGePoint3d end = at + state.direction * remaining;
            if (asDot)
                sink.piece(element == -1 ? at : end, element == -1 ? at : end);
            else if (drawn)
                sink.piece(at, end);
            if (element >= 0 && p.elements[element].shapeCode > 0 && length > 0.0)
                sink.shape(element, end, state.direction, side);
            at = end;
            left = std::max(0.0, left - remaining);
            nextElement(state);
            // Only a dash of some length can outlast the rest of the segment; without any the walk ends here.
            if (left <= kSlack && absoluteLength(state, state.element) > kSlack)
                break;
        }
    }
    state.walked += length;
    sink.flush();
}

void kogiDrawPatternedPolyline(std::uint32_t count, const KoGePoint3d* points, const KoGiLinetypePattern* pattern,
                               double scale, bool continuePattern, KoGiPatternSink& sink)
{
    KoGiPatternState state;
    (void)kogiSetupPolylinePattern(count, points, pattern, scale, state);
    for (std::uint32_t i = 1; i < count; ++i) {
        // The first segment starts the pattern set up over the whole polyline.
        if (!continuePattern && i > 1)
            kogiSetupLinetypePattern(points[i - 1].distanceTo(points[i]), 0.0, pattern, scale, state);
        kogiWalkPatternSegment(points[i - 1], points[i], state, sink);
    }
}
