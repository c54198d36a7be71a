#pragma once

#include "settings/CfgSlice.h"
#include "settings/SliceEnums.h"
#include "settings/SlicePref.h"
#include "widgets/ClampSpin.h"
#include "slice/PauseEditDlg.h"

#include "front/SliceProfile.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <array>

// The most used values of one stored basic preset, under "More Options >>": layer heights,
// shells, infill, speeds, temperatures, cooling fan and pauses. Material ids come as
// (right, left), -1 for an extruder the run does not use. Nothing reaches the preset
// before saveConfig.
class SliceMoreTab : public QTabWidget
{
    Q_OBJECT

public:
    enum Spin {
        LayerHeight,
        FirstHeight,
        Shells,
        TopSolid,
        BottomSolid,
        Density,
        BaseSpeed,
        TravelSpeed,
        RightTemp,
        LeftTemp,
        PlatTemp,
        FanHeight,
        SpinCount
    };
    // One number field: its page, label, range and the preset field it shows.
    struct SpinRow
    {
        int tab;
        int label;
        double minimum, maximum, step;
        int decimals;
        const char* suffix; // null: the degree sign
        int tooltip;
        double (*get)(const SlicePref&);
        void (*set)(SlicePref&, double);
    };
    static const std::array<SpinRow, SpinCount>& spinRows();

    SliceMoreTab();

    void loadConfig(SSln quality, int right, int left);
    void updatePref(SSln quality, int right, int left);
    void updateExtruder(int right, int left);
    void loadDefault(SSln quality, int right, int left);
    void loadPref(const SlicePref* pref, int right, int left);
    void saveConfig(SSln quality, int right, int left, CfgSlice& cfg);
    void getProfile(engine::SliceProfile& profile, int right, int left);
    int getFanStat() const;
    void updatePlatform();

    ClampSpin& spin(Spin s) { return m_spins[s]; }
    QComboBox& patternCmb() { return m_patternCmb; }
    QComboBox& combineCmb() { return m_combineCmb; }
    QComboBox& fanCmb() { return m_fanCmb; }
    QComboBox& pauseList() { return m_pauseList; }
    QPushButton& pauseEditBtn() { return m_pauseEditBtn; }
    PauseEditDlg& pauseDlg() { return m_pauseDlg; }
    const SlicePref* boundPref() const { return m_pref; }

signals:
    void configChanged();

public slots:
    void adjustWgtsSize();
    void onLayerHeightChanged();
    void onFanCtrlChanged();
    void onModelSizeChanged();
    void onEditPause();
    void onMachineIdChanged();

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    void initSpin(ClampSpin& spin, double minimum, double maximum, double step, int decimals,
                  const QString& suffix);
    void showRow(Spin s, bool on);
    void showPauses();
    void offerCombines(int count);

    std::array<ClampSpin, SpinCount> m_spins;
    std::array<QLabel, SpinCount> m_labels;
    QLabel m_patternLbl, m_combineLbl, m_fanLbl, m_pauseLbl;
    QComboBox m_patternCmb, m_combineCmb, m_fanCmb;
    // Says that the combining chosen is not offered at the layer height shown.
    QLabel m_combineNote;
    // The combining the user or the settings chose, which comes back once offered again.
    int m_combineChosen = 1;
    bool m_offering = false;
    QComboBox m_pauseList;
    QPushButton m_pauseEditBtn;

    SlicePref* m_pref = nullptr;
    QVector<double> m_pauseHeights;
    PauseEditDlg m_pauseDlg;
    bool m_needAlign = true;
};
