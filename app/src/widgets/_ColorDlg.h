#pragma once

#include <QColorDialog>

// The colour dialog of the control panel. It keeps the texts it was built with when the
// language changes.
class _ColorDlg : public QColorDialog
{
    Q_OBJECT

public:
    explicit _ColorDlg(QWidget* parent);

protected:
    void changeEvent(QEvent* e) override;
};
