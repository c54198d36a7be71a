#pragma once

#include "settings/CfgSliceExpert.h"
#include "settings/CustomPrefMgr.h"
#include "settings/SlicePrefExpert.h"
#include "slice/SliceExpertTab.h"
#include "widgets/ConfigDlg.h"

#include "front/SliceProfile.h"

#include "GraphTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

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

    // `profiles` holds the user's own profiles: the process-wide manager unless a test
    // gives one on its own folder.
    explicit SliceDlgExpert(QWidget* parent, CustomPrefMgr* profiles = nullptr);

    // The questions before slicing; false stops. May switch walls, raft and brim on and
    // put the models in printing order.
    bool confirmAndAdjust(SlicePrefExpert& pref, graph::ModelPtrs& models);
    // The checks of one-at-a-time printing; puts the models in printing order.
    bool confirmAndAdjustSeq(SlicePrefExpert& pref, graph::ModelPtrs& models);
    // The tower against what `pref` lays on the plate, and that on the plate; a box says why where
    // it is refused.
    bool checkLaidClear(const SlicePrefExpert& pref, const graph::ModelPtrs& models);

    void resetPrefCmb(const QString& name);
    void resetSlnCmb(int count, int level);
    // True when the profile cannot be used with the models where they are.
    bool checkPrefRestricted(const QString& name);

    QCheckBox& previewChk() { return m_previewChk; }
    QCheckBox& printChk() { return m_printChk; }
    QComboBox& prefCmb() { return m_prefCmb; }
    QComboBox& slnCmb() { return m_slnCmb; }
    QPushButton& saveAsBtn() { return m_saveAsBtn; }
    QPushButton& removeBtn() { return m_removeBtn; }
    QPushButton& defaultBtn() { return m_defaultBtn; }
    QPushButton& okBtn() { return m_okBtn; }
    QPushButton& cancelBtn() { return m_cancelBtn; }
    QPushButton& saveBtn() { return m_saveBtn; }
    SliceExpertTab& tab() { return m_tab; }

    // The settings the dialog opens with, as its OK reads them into the profile, whose base must
    // already be in place.
    void getOpeningProfile(engine::SliceProfile& profile);
    // Fills the profile from the preference; the base profile must already be in place.
    static void convertPref(const SlicePrefExpert& pref, engine::SliceProfile& profile);
    // The values that go to an extruder by the material mode: temperatures, retraction
    // and the A and B stepper voltages.
    static void convertMixRelatedPref(const SlicePrefExpert& pref, engine::SliceProfile& profile);

public slots:
    int exec(bool loadConfig = true);
    void onConfigChanged();
    void onLoadDefault();
    void onOk();
    void onDoWhatChanged();
    void onFontSizeChanged(int size);
    void onMachineIdChanged();
    void onPrefChanged();
    void onSlnChanged();
    void onSaveConfig();
    void onSaveAsNew();
    void onRemove();
    void onUiModeChanged(int mode, int lastMode);
    void updateSlnCmbWidth();

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void setupLayout();
    void translate();
    void connectEvent();
    void loadChoices();
    void changePref();
    void saveConfig();
    void saveAsNew();
    void remove();
    void slice();
    bool ask(int text);
    bool refuse(int text);
    bool askRaftOrBrim(int text, SlicePrefExpert& pref, bool rightUsed);
    bool isUserPref(const QString& name);
    const DatMachine& machine() const;
    float nozzle() const;
    QString selectedName() const;
    QStringList presetNames() const;
    int presetCount(const QString& name) const;
    CfgSliceExpertMachine& stored();
    // Tells the user that the disk does not hold the profile; false when it does not.
    bool checkWritten(bool written, int text, const QString& name);
    // Whether the dialog shows the stored profile `pref` and the stored choices.
    bool showsStored(const SlicePrefExpert& pref);

    CustomPrefMgr& m_profiles;
    QLabel m_actionLbl;
    QCheckBox m_previewChk;
    QCheckBox m_printChk;
    QLabel m_prefLbl;
    QComboBox m_prefCmb;
    QComboBox m_slnCmb;
    QPushButton m_saveAsBtn;
    QPushButton m_removeBtn;
    SliceExpertTab m_tab;
    QPushButton m_defaultBtn;
    int m_lastPrefIndex = 0;
    bool m_needsAlign = true;
    // Hidden while the layer heights are edited, to come back when that ends.
    bool m_hiddenForHeights = false;
    // The models the questions left out, named when the run has finished.
    QStringList m_leftOut;
};
