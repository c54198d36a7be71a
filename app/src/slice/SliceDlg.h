#pragma once

#include "slice/SliceCfgWgt.h"
#include "widgets/ConfigDlg.h"

#include "front/SliceProfile.h"

#include "GraphTypes.h"

#include <QStringList>

// The slicing dialog of the standard mode: the basic settings, "Save Configuration" in step
// with unsaved changes, and on OK the profile, the questions before slicing, the output
// file and the start of the run.
class SliceDlg : public ConfigDlg
{
    Q_OBJECT

public:
    explicit SliceDlg(QWidget* parent);

    // The questions before slicing, which may still change the profile; false stops.
    bool confirmAndAdjust(engine::SliceProfile& profile);

    SliceCfgWgt& cfgWgt() { return m_cfgWgt; }
    QPushButton& okBtn() { return m_okBtn; }
    QPushButton& cancelBtn() { return m_cancelBtn; }
    QPushButton& saveBtn() { return m_saveBtn; }

public slots:
    int exec() override;
    void onAdjustSize();
    void onApply();
    void onConfigChanged();
    void onMachineIdChanged();
    void onOk();

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void translate();
    void startSlice();
    bool askRaftOrBrim(int text, engine::SliceProfile& profile, bool rightUsed);

    SliceCfgWgt m_cfgWgt;
    // What the questions left to slice, and the names of the models they left out.
    graph::ModelPtrs m_models;
    QStringList m_leftOut;
};
