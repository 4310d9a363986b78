#pragma once

#include <kodb/symbols/dim_styles/dim_style_rules.h>

#include <string>

/// The rules of a plot configuration dialog: the state of controls that depend on the plot configuration name
/// ("in", "mm", "None", compared without regard to case) and on the plot-to-file choice. The host binds its
/// keys to the rules with LoadRules and asks with OnState or PTFCheckBox.
class KODB_API QvHcRules : public KoDmRules
{
public:
    QvHcRules() = default;
    QvHcRules(const QvHcRules& other) = default;
    QvHcRules& operator=(const QvHcRules& other) = default;
    ~QvHcRules() override = default;

    void setPlotCfg(const std::u16string& name) { mPlotCfg = name; }
    const std::u16string& plotCfg() const { return mPlotCfg; }
    bool getPlotToFile() const { return mPlotToFile; }
    void setPlotToFile(bool on) { mPlotToFile = on; }

    /// Binds the host's keys to the rules of the plot method table.
    Tarn::ErrorStatus LoadRules(std::int32_t kind, const RuleKeyMappingStruct* keys);
    /// The state of the control of a key: eNullObjectPointer, leaving the result, while the configuration name
    /// is empty; otherwise the rule's answer.
    Tarn::ErrorStatus OnState(std::int32_t key, bool& result);
    /// The same for the plot-to-file box, which needs no configuration name.
    Tarn::ErrorStatus PTFCheckBox(std::int32_t key, bool& result);

    /// The plot method table: five rows and the closing one.
    static const RuleMethodMappingStruct* methodTable();

private:
    std::u16string mPlotCfg;
    bool mPlotToFile = false;
};
