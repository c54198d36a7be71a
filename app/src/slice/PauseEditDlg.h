#pragma once

#include "slice/HeightListDlg.h"

// Edits the heights, in mm, at which the print pauses.
class PauseEditDlg : public HeightListDlg
{
    Q_OBJECT

public:
    explicit PauseEditDlg(QWidget* parent);

    // True, with `heights` replaced, only when the user confirmed a changed list.
    bool doEdit(QVector<double>& heights);
    // "5.0mm": how the more-settings tabs show a pause too.
    static QString itemText(double height);

public slots:
    void onAddPause();
    void onRemovePause();
    void onFontSizeChanged();

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    QStringList texts() const;

    QVector<double> m_heights;
};
