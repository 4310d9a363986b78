/*
 * Keeps a stack of model transforms and measures outline text in the fonts that are current. Both
 * measures turn the text into a run for measureTrueTypeRun and put the corners it gives through
 * the shape transform. getTextBox uses the fonts as it finds them and places the cell box at a
 * position; getTextExtents first makes a style current through getts, then outlineTextExtents
 * bounds the ink box about the origin. The shape transform lives outside the context, so each
 * setupTextTransform needs its restoreTextTransform.
 */
#include <kodb/fonts/default_context.h>

#include "fonts/font_resolution.h"
#include "fonts/outline_fonts.h"
#include "fonts/shape_interpreter.h"
#include "fonts/shape_store.h"
#include "fonts/text_boxes.h"

#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

#include <string>
#include <vector>

// The last transform is the product of every push so far, so a pop needs no recalculation. The
// inverse belongs to that last one and is renewed on each push and pop.
struct KoGiDefaultContext::Stack
{
    std::vector<KoGeMatrix3d> transforms{KoGeMatrix3d()};
    KoGeMatrix3d inverse;
};

KORX_CONS_DEFINE_MEMBERS(KoGiDefaultContext, KoGiContext)

KoGiDefaultContext::KoGiDefaultContext() : mStack(new Stack) {}

KoGiDefaultContext::~KoGiDefaultContext()
{
    delete mStack;
}

KoDbDatabase* KoGiDefaultContext::database() const
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

void KoGiDefaultContext::pushModelTransform(const KoGeMatrix3d& transform)
{
    mStack->transforms.push_back(mStack->transforms.back() * transform);
    mStack->inverse = mStack->transforms.back().inverse();
}

void KoGiDefaultContext::popModelTransform()
{
    // The identity at the bottom stays.
    if (mStack->transforms.size() > 1)
        mStack->transforms.pop_back();
    mStack->inverse = mStack->transforms.back().inverse();
}

// The reference points into the stack's vector, so it must not be kept across a push or pop.
const KoGeMatrix3d& KoGiDefaultContext::modelTransform() const
{
    return mStack->transforms.back();
}

std::int32_t KoGiDefaultContext::setupTextTransform(const double position[3], const double direction[3],
                                                    double rotation, double widthFactor, double obliquingAngle,
                                                    bool backward, bool upsideDown)
{
    // The flags passed on are 2 for backward and 4 for upside down, so 6 for both, as in
    // ts_rec_struc::generationFlags.
    const KoGeVector3d normal(direction[0], direction[1], direction[2]);
    (void)kodb::shpset(rotation, 1.0, position, widthFactor, obliquingAngle, (backward ? 2 : 0) | (upsideDown ? 4 : 0),
                       &normal, 0.0, nullptr, 0, nullptr);
    return 1;
}

std::int32_t KoGiDefaultContext::restoreTextTransform()
{
    kodb::shpunset();
    return 1;
}

std::uint64_t KoGiDefaultContext::findTrueTypeFont(const char16_t* face, bool bold, bool italic, std::int32_t charSet,
                                                   std::int32_t pitchAndFamily, kodb::OutlineFontMetrics* metrics) const
{
    return kodb::findTrueTypeFont(face ? face : u"", bold, italic, charSet, pitchAndFamily, metrics);
}

std::int32_t KoGiDefaultContext::getTextBox(const KoGePoint3d& position, const char16_t* text, std::int32_t length,
                                            const kodb::TextParams& params, KoGePoint3d (&corners)[4],
                                            float* widths) const
{
    std::size_t count = 0;
    // A length below -1 is the complement of an exact count: -6 gives 5, with no look for a
    // terminator. -1 reads up to the terminator, and other lengths stop at whichever comes first.
    if (length < -1)
        count = static_cast<std::size_t>(~length);
    else
        while (text && text[count] != 0 && (length < 0 || count < static_cast<std::size_t>(length)))
            ++count;
    kodb::OutlineRunMeasure run;
    if (!kodb::measureTrueTypeRun(kodb::tt_font_handle(), text, count, params.height, params.trackingFactor, false,
                                  run)) {
        // A failed measure collapses the box onto the position and leaves widths untouched; the
        // answer is 0 as for success.
        for (KoGePoint3d& corner : corners)
            corner = position;
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        KoGePoint3d corner = run.cellBox[i];
        // The transform works about the origin, so the position is added only afterwards.
        if (kodb::shapeTransformActive())
            corner.transformBy(kodb::shapeTransform());
        corners[i] = KoGePoint3d(corner.x + position.x, corner.y + position.y, corner.z + position.z);
    }
    // The caller's array needs room for every width of the run.
    if (widths)
        for (std::size_t i = 0; i < run.widths.size(); ++i)
            widths[i] = run.widths[i];
    return 0;
}

std::int32_t KoGiDefaultContext::getTextExtents(const char16_t* text, std::int32_t unused, double height,
                                                bool includeSpaces, std::int32_t length, bool raw, std::uint16_t flags,
                                                std::uint16_t styleIndex, double widthFactor, double obliquingAngle,
                                                KoGePoint2d& min, KoGePoint2d& max)
{
    (void)unused;
    // The run measures in the style's fonts; a style that cannot be made current leaves the points alone.
    if (kodb::getts(styleIndex, database()) < 0)
        return -1;
    return kodb::outlineTextExtents(*this, text, height, includeSpaces, length, raw, flags, widthFactor, obliquingAngle,
                                    min, max);
}

std::int32_t kodb::outlineTextExtents(KoGiDefaultContext& context, const char16_t* text, double height,
                                      bool includeSpaces, std::int32_t length, bool raw, std::uint16_t flags,
                                      double widthFactor, double obliquingAngle, KoGePoint2d& min, KoGePoint2d& max)
{
    // Without a current outline font or a text, min and max keep their values.
    const std::uint64_t font = kodb::tt_font_handle();
    if (font == 0 || !text)
        return -1;
    if (length == 0) {
        min = max = KoGePoint2d(0, 0);
        return -1;
    }
    kodb::TextParams params;
    params.height = height;
    params.widthFactor = widthFactor;
    params.obliquingAngle = obliquingAngle;
    params.trackingFactor =
        kodb::shapeStyleState().trackingFactor != 0.0 ? kodb::shapeStyleState().trackingFactor : 1.0;
    params.flags = flags;
    // Unlike getTextBox, a positive length is copied whole, past any terminator, so the buffer
    // must hold that many characters.
    std::u16string run = length < -1  ? std::u16string(text, static_cast<std::size_t>(~length))
                         : length < 0 ? std::u16string(text)
                                      : std::u16string(text, static_cast<std::size_t>(length));
    std::int32_t count = static_cast<std::int32_t>(run.size());
    if (!raw)
        kodb::process_uc_string(run.data(), count, params, false, nullptr, nullptr);
    run.resize(static_cast<std::size_t>(count));
    if (!includeSpaces) {
        // Only plain spaces are trimmed: "  ab " is cut after index 3, then loses its first two. A
        // run of nothing but spaces becomes empty and ends in the -1 below.
        const auto last = run.find_last_not_of(u' ');
        run.erase(last == std::u16string::npos ? 0 : last + 1);
        run.erase(0, run.find_first_not_of(u' ') == std::u16string::npos ? run.size() : run.find_first_not_of(u' '));
    }
    // The bounds start inside out, so the first corner replaces all four; if nothing is measured,
    // lowX stays above highX.
    double lowX = 1e10, lowY = 1e10, highX = -1e10, highY = -1e10;
    kodb::OutlineRunMeasure measure;
    if (!run.empty() && kodb::measureTrueTypeRun(font, run.c_str(), run.size(), height, params.trackingFactor,
                                                 !includeSpaces, measure)) {
        const double origin[3] = {0, 0, 0};
        const double direction[3] = {0, 0, 1};
        (void)context.setupTextTransform(origin, direction, 0.0, widthFactor, obliquingAngle,
                                         flags & kodb::TextParams::kBackward, flags & kodb::TextParams::kUpsideDown);
        // Every corner is compared, since slanting or mirroring can change which one lies furthest
        // out.
        for (KoGePoint3d corner : measure.inkBox) {
            corner.transformBy(kodb::shapeTransform());
            lowX = std::min(lowX, corner.x);
            lowY = std::min(lowY, corner.y);
            highX = std::max(highX, corner.x);
            highY = std::max(highY, corner.y);
        }
        (void)context.restoreTextTransform();
    }
    if (lowX > highX) {
        min = max = KoGePoint2d(0, 0);
        return -1;
    }
    min = KoGePoint2d(lowX, lowY);
    max = KoGePoint2d(highX, highY);
    return 0;
}
