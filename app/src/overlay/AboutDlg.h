/*
 * Declares the about box, whose texts follow the language and whose logo follows the font preset.
 */
#pragma once

#include <QDialog>

class QLabel;

// The program's logo, name, version and rights notice.
class AboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDlg(QWidget* parent);

    void translate();

public slots:
    void onFontSizeChanged(int size);

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QWidget* m_logo;
    QLabel* m_nameLbl;
    QLabel* m_versionLbl;
    QLabel* m_rightsLbl;
    // True while the size is out of date; the next show clears it.
    bool m_adjustOnShow = true;
};
