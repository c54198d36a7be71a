#pragma once

#include "overlay/OverlayDlg.h"

#include <memory>

class EstimateWeightDlg;
class QLabel;
class QPushButton;
class SliceParamDlg;

// The print-time and filament estimates of the previewed print file, with buttons for the
// weight estimate and for the slicing parameters the file's header comments carry.
class GinfoDlg : public OverlayDlg
{
    Q_OBJECT

public:
    GinfoDlg();
    // The previewed file is in the format that printers take only from their own storage.
    static bool isX3g();
    ~GinfoDlg() override;

    // "45 Minutes", "2 Hours 6 Minutes": whole minutes up to an hour, else hours and minutes.
    static QString estimateTimeText(float minutes);

    SliceParamDlg* paramDlg() const { return m_paramDlg.get(); }
    EstimateWeightDlg* weightDlg() const { return m_weightDlg.get(); }

signals:
    void sizeChanged(int width, int height);

public slots:
    void updateGcodeInfo();
    void onEstimateWeight();
    void onMachineIdChanged(int id);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    void updateEstimateTime(float minutes);
    void setMaterialCaption(float left);
    static void estimate(float& minutes, float& right, float& left);

    QLabel* m_timeCaption;
    QLabel* m_time;
    QLabel* m_materialCaption;
    QLabel* m_material;
    QLabel* m_leftCaption;
    QLabel* m_left;
    QPushButton* m_weightBtn;
    QPushButton* m_paramBtn;
    std::unique_ptr<EstimateWeightDlg> m_weightDlg;
    std::unique_ptr<SliceParamDlg> m_paramDlg;
};
