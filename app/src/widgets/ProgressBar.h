#pragma once

#include <QProgressBar>

// The progress bar in the program's look: square grey border, green chunks, centred text.
class ProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent);
};
