#pragma once

#include "slice/SliceCfgAdjust.h"
#include "slice/SliceMoreTab.h"

#include "front/SliceProfile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <array>

// The basic slicing settings of the current machine: what follows slicing, the materials,
// supports, raft, quality, wall and brim, and the more-settings tabs. The choices are kept
// per machine; nothing is stored before saveConfig. Material ids are the catalogue's, -1
// for an extruder the run does not use.
class SliceCfgWgt : public QWidget
{
    Q_OBJECT

public:
    SliceCfgWgt();

    // `changed`: stored values the lists cannot show or, comparing only, stored
    // after-slicing choices that differ from the boxes.
    void loadConfig(bool& changed, bool compareOnly);
    void saveConfig();
    void getProfile(engine::SliceProfile& profile);
    void getAction(bool& preview, bool& print) const;
    // False when the run needs the left extruder that the printer or machine lacks.
    bool checkDblExtruder();
    void getMaterialEx(int& right, int& left);
    void getMaterialEx2(int& right, int& left);
    int getAutoRaftExtruderId(int right, int left) const;
    void adjustSize();

    QCheckBox& previewChk() { return m_previewChk; }
    QCheckBox& printChk() { return m_printChk; }
    QComboBox& machineCmb() { return m_machineCmb; }
    QComboBox& materialRCmb() { return m_materialRCmb; }
    QComboBox& materialLCmb() { return m_materialLCmb; }
    QComboBox& supportCmb() { return m_supportCmb; }
    QComboBox& raftCmb() { return m_raftCmb; }
    QRadioButton& solutionRdo(SSln level) { return m_slnRdos[level]; }
    QCheckBox& wallChk() { return m_wallChk; }
    QCheckBox& brimChk() { return m_brimChk; }
    QPushButton& moreBtn() { return m_moreBtn; }
    QPushButton& defaultBtn() { return m_defaultBtn; }
    SliceMoreTab& moreTab() { return m_moreTab; }

signals:
    void configChanged();
    void sizeChanged();

public slots:
    void onFontSizeChanged(int size);
    void onMacineChanged(int machineId, int lastMachineId);
    void onLoadDefault();
    void onMaterialChanged();
    void onPrintChanged();
    void onRaftChanged();
    void onShowMore(bool show);
    void onSolutionChanged(bool checked);
    void onSupportChanged();

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    void updateMaterialCmb(QComboBox& list, int materialId, bool* changed);
    void updateMaterial(int right, int left, bool* changed);
    void updateSupport(int code, bool* changed);
    void updateRaft(int code, bool* changed);
    // The items of the current layout, `code` (-1: the current one) chosen; false when no
    // item carries it and the first one is chosen instead.
    bool fillChoices(QComboBox& list, int code);
    void updateSolution();
    void updateRaftOption();
    void updateTabs();
    void alignLabels();
    bool dualLayout() const;
    bool loaded() const;
    SSln quality() const;
    // The materials whose presets the tabs show: with no extruder in use yet, the right one.
    void tabMaterials(int& right, int& left);

    QLabel m_wantLbl;
    QCheckBox m_previewChk, m_printChk;
    QLabel m_machineLbl;
    QComboBox m_machineCmb;
    QLabel m_materialRLbl, m_materialLLbl;
    QComboBox m_materialRCmb, m_materialLCmb;
    QLabel m_supportLbl, m_raftLbl;
    QComboBox m_supportCmb, m_raftCmb;
    QLabel m_slnLbl;
    std::array<QRadioButton, 4> m_slnRdos;
    QButtonGroup m_slnGrp;
    QCheckBox m_wallChk, m_brimChk;
    QPushButton m_moreBtn;
    SliceMoreTab m_moreTab;
    QPushButton m_defaultBtn;

    SliceCfgAdjust m_adjust;
    int m_loadedMachineId = -1;
    int m_lastSupportIndex = 0;
    bool m_needAlign = true;
};
