/*
 * Gives a Qt progress bar its fixed look through a style sheet set once, when the bar is
 * constructed.
 */
#include "widgets/ProgressBar.h"

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setStyleSheet(QStringLiteral("QProgressBar {text-align:center; border: 1px solid grey; "
                                 "border-radius: 0px;}                   "
                                 "QProgressBar::chunk {background-color: #3add36; width: 1px;}"));
}
