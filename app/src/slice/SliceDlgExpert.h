#pragma once

#include "settings/SlicePrefExpert.h"
#include "slice/SliceExpertTab.h"
#include "widgets/ConfigDlg.h"

#include "front/SliceProfile.h"

#include "GraphTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <vector>

// The slicing dialog of the expert mode: a built-in preset at a quality level or one of
// the user's own profiles, every parameter on the expert tab, profile management, and on
// OK the questions before slicing, the conversion into an engine profile and the run.
class SliceDlgExpert : public ConfigDlg
{
    Q_OBJECT

public:
    using Cfg = cwslicer::slicer_config_t;
    // How one preference value reaches the engine settings.
    enum class Rule {
        Copy,    // the value as it is
        Int,     // truncated toward zero
        Percent, // a percentage becomes a ratio
    };
    // One plain mapping of a preference field onto an engine setting; exactly one source
    // and one target pointer are set.
    struct Conversion
    {
        const char* key;    // preference field
        const char* target; // engine setting
        Rule rule;
        float SlicePrefExpert::*value;
        bool SlicePrefExpert::*flag;
        float& (*toFloat)(Cfg&);
        int& (*toInt)(Cfg&);
        bool& (*toBool)(Cfg&);
    };
    static const std::vector<Conversion>& conversions();

    explicit SliceDlgExpert(QWidget* parent);

    // Fills the profile from the preference; the base profile must already be in place.
    static void convertPref(const SlicePrefExpert& pref, engine::SliceProfile& profile);
    // The values that go to an extruder by the material mode: temperatures, retraction
    // and the A and B stepper voltages.
    static void convertMixRelatedPref(const SlicePrefExpert& pref, engine::SliceProfile& profile);
};
