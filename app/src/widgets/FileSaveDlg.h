#pragma once

#include <QFileDialog>
#include <QStringList>

// The save dialog of the program. It completes a typed name with the suffix of the
// selected filter, and since the toolkit's dialog only confirms overwriting the name as
// typed, it asks itself before a completed name replaces an existing file.
class FileSaveDlg : public QFileDialog
{
    Q_OBJECT

public:
    // `directory` may end in a proposed file name; `filter` is made by Utils::toQtFilter.
    FileSaveDlg(QWidget* parent, const QString& caption, const QString& directory, const QString& filter);

    // The chosen name, completed; null when nothing is selected. `appended` tells whether a
    // suffix was added.
    QString getSelectedFile(bool* appended = nullptr);

public slots:
    // Accepted only when the user also agreed to replace the file a completed name names.
    int exec() override;

private:
    QStringList m_suffixes; // of every filter, in filter order
};
