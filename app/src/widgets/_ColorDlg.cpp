/*
 * Drops LanguageChange events before QColorDialog sees them; others pass on.
 */
#include "widgets/_ColorDlg.h"

#include <QEvent>

_ColorDlg::_ColorDlg(QWidget* parent) : QColorDialog(parent) {}

void _ColorDlg::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::LanguageChange)
        return;
    QColorDialog::changeEvent(e);
}
