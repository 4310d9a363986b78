#pragma once

namespace kodb {

/// While it lives, the graphics of this thread are told to ignore plot-style settings for fills: the setting is 1
/// as before, and kodbGetIgnorePlotStyleSettingsForFill answers 1 on this thread even when another thread ends a
/// fill of its own meanwhile and sets the setting back to 0. At its end the setting is 0 again, as it was set.
class IgnoringPlotStyleForFill
{
public:
    IgnoringPlotStyleForFill();
    ~IgnoringPlotStyleForFill();
    IgnoringPlotStyleForFill(const IgnoringPlotStyleForFill&) = delete;
    IgnoringPlotStyleForFill& operator=(const IgnoringPlotStyleForFill&) = delete;
};

} // namespace kodb
