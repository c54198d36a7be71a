#pragma once

#include "back/tasks/TaskLoadAnaglyph.h"
#include "widgets/ConfigDlg.h"

#include <QImage>
#include <QString>

#include <array>

class QComboBox;
class QDoubleSpinBox;
class QLabel;

// Turns an opened picture into a relief model: a plate, sphere, tube, canister, lamp shade
// or seal whose surface follows the picture's brightness. Built once with the main window
// and reused; every picture starts from the settings of the last confirmed conversion, with
// sizes proposed to fit the current machine.
class Img2StlDlg : public ConfigDlg
{
    Q_OBJECT

public:
    explicit Img2StlDlg(QWidget* parent);

    // Moved to the task thread before main runs; its arguments are copied in before every run.
    static TaskLoadAnaglyph s_loadAnaglyphTask;

    const QImage& image() const { return m_image; }

public slots:
    void onImageSelected(const QString& fileName);
    void onOk();
    void onCancel();
    void onShapeChanged();
    void onThicknessChanged();
    void onPlaneSizeChanged();
    void onConeSizeChanged();
    void onFontSizeChanged(int size);

public:
    void setPlaneDef();
    void setSphereDef();
    void setConeDef();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // The rows of the content frame, top to bottom.
    enum Row
    {
        RowShape,
        RowMode,
        RowEquatorDia,
        RowBase,
        RowMax,
        RowPattern,
        RowTopSolid,
        RowBottomSolid,
        RowWidth,
        RowDepth,
        RowHeight,
        RowTopDia,
        RowBottomDia,
        RowEllipsoid,
        RowCount
    };

    void translate();
    void setupLayout();
    void connectEvent();

    QDoubleSpinBox* spin(Row row) const;
    QComboBox* list(Row row) const;
    int shape() const;
    void applyDefaults(int shape);
    void setDiameters(float scale);
    void storeSettings();

    std::array<QLabel*, RowCount> m_labels{};
    std::array<QWidget*, RowCount> m_fields{};
    QImage m_image;
    QString m_fileName;
    float m_pixelPitch = 0.2f;
    bool m_initialising = false;
    bool m_planeGuard = false;
    bool m_coneGuard = false;
    bool m_thicknessGuard = false;
    bool m_adjustOnShow = true;
};
