#include <kodb/foundation/colors/color.h>
#include <kodb/runtime/host/process_settings.h>

#include "runtime/host/fill_plot_style.h"

#include <array>
#include <atomic>

namespace {

KoDbUnderlayHost* gZpfHost = nullptr;
KoDbBeforeSaveFunc gBeforeSave = nullptr;
KoDbEntityRegenOverride gRegenOverride = nullptr;
std::int32_t gInsertionRule = 0;
KoDbInsertionRuleVeto gInsertionVeto = nullptr;
// Unlike the others, the library itself writes this one: the text of any thread sets it around the fill of its
// background, so it is read and written atomically.
std::atomic<std::int32_t> gIgnorePlotStyleForFill{0};
// Thread rule: each thread's own count of the library's fills under way on it, which answer 1 on that thread
// whatever another thread set meanwhile.
thread_local std::int32_t tFillsIgnoringPlotStyle = 0;

// The colours of the three kinds of authoring entities, by colour index at first.
std::array<KoCmColor, 3>& authoringColors()
{
    static std::array<KoCmColor, 3> colors = [] {
        std::array<KoCmColor, 3> initial;
        (void)initial[0].setColorIndex(7);
        (void)initial[1].setColorIndex(9);
        (void)initial[2].setColorIndex(7);
        return initial;
    }();
    return colors;
}

} // namespace

KoDbUnderlayHost* kodbGetCurrentZpfHost()
{
    return gZpfHost;
}

KoDbUnderlayHost* kodbSetCurrentZpfHost(KoDbUnderlayHost* host)
{
    KoDbUnderlayHost* previous = gZpfHost;
    gZpfHost = host;
    return previous;
}

KoDbBeforeSaveFunc kodbSetBeforeSaveFuncPointer(KoDbBeforeSaveFunc hook)
{
    KoDbBeforeSaveFunc previous = gBeforeSave;
    gBeforeSave = hook;
    return previous;
}

KoDbBeforeSaveFunc kodbBeforeSaveFuncPointer()
{
    return gBeforeSave;
}

void kodbSetEntityRegenOverride(KoDbEntityRegenOverride hook)
{
    gRegenOverride = hook;
}

KoDbEntityRegenOverride kodbEntityRegenOverride()
{
    return gRegenOverride;
}

Tarn::ErrorStatus kodbSetInsertionRule(std::int32_t rule)
{
    if (gInsertionVeto && !gInsertionVeto(rule))
        return Tarn::eNotApplicable;
    if (rule > 2)
        return Tarn::eInvalidInput;
    gInsertionRule = rule;
    return Tarn::eOk;
}

std::int32_t kodbGetInsertionRule()
{
    return gInsertionRule;
}

void kodbSetInsertionRuleVeto(KoDbInsertionRuleVeto veto)
{
    gInsertionVeto = veto;
}

std::int32_t kodbGetIgnorePlotStyleSettingsForFill()
{
    return tFillsIgnoringPlotStyle > 0 ? 1 : gIgnorePlotStyleForFill.load(std::memory_order_relaxed);
}

kodb::IgnoringPlotStyleForFill::IgnoringPlotStyleForFill()
{
    ++tFillsIgnoringPlotStyle;
    kodbSetIgnorePlotStyleSettingsForFill(1);
}

kodb::IgnoringPlotStyleForFill::~IgnoringPlotStyleForFill()
{
    --tFillsIgnoringPlotStyle;
    kodbSetIgnorePlotStyleSettingsForFill(0);
}

void kodbSetIgnorePlotStyleSettingsForFill(std::int32_t value)
{
    gIgnorePlotStyleForFill.store(value, std::memory_order_relaxed);
}

KoCmColor kodbGetAuthoringEntityColor(std::int32_t kind)
{
    return authoringColors()[kind >= 0 && kind < 3 ? static_cast<std::size_t>(kind) : 0];
}

void kodbSetAuthoringEntityColor(const KoCmColor& color, std::int32_t kind)
{
    if (kind >= 0 && kind < 3)
        authoringColors()[static_cast<std::size_t>(kind)] = color;
}
