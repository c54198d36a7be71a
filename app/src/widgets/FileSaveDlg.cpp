/*
 * Completes the name picked in a save dialog and guards the completed name. The constructor
 * gathers the suffixes of all filters, getSelectedFile() adds the selected filter's first suffix
 * to a name that carries none of them, and exec() asks before accepting a completed name that
 * already exists. getSelectedFile() stores nothing and works the path out afresh on each call.
 */
#include "widgets/FileSaveDlg.h"

#include "back/TextMgr.h"
#include "utils/Utils.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>

FileSaveDlg::FileSaveDlg(QWidget* parent, const QString& caption, const QString& directory,
                         const QString& filter)
    : QFileDialog(parent, caption, directory, filter)
{
    QVector<QStringList> lists;
    Utils::fromQtFilter(filter, lists);
    for (const QStringList& list : lists)
        m_suffixes += list;
    setAcceptMode(QFileDialog::AcceptSave);
}

QString FileSaveDlg::getSelectedFile(bool* appended)
{
    if (appended)
        *appended = false;
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return QString();
    const QString& file = files.first();
    QVector<QStringList> selected;
    Utils::fromQtFilter(selectedNameFilter(), selected);
    // A filter without a suffix has nothing to complete the name with; "part." would
    // name a file the user never asked for.
    if (selected.isEmpty() || selected.first().isEmpty() || selected.first().first().isEmpty())
        return file;
    // A suffix from any filter counts, in upper or lower case: with an stl filter selected,
    // "a.OBJ" stays if another filter lists obj, while "part.v2" becomes "part.v2.stl".
    if (m_suffixes.contains(QFileInfo(file).suffix(), Qt::CaseInsensitive))
        return file;
    if (appended)
        *appended = true;
    // Both values go into one arg() call, so a "%2" inside the file name is not replaced.
    return QStringLiteral("%1.%2").arg(file, selected.first().first());
}

int FileSaveDlg::exec()
{
    const int result = QDialog::exec();
    if (result != QDialog::Accepted)
        return result;
    bool appended = false;
    const QString file = getSelectedFile(&appended);
    if (appended && QFileInfo::exists(file)) {
        const QMessageBox::StandardButton answer = PlainText::box(
            QMessageBox::Question, Singleton<MainWndAid>::instance()->m_mainWnd,
            TextMgr::ts(TextId{37}), TextMgr::ts(TextId{519}).arg(file),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return QDialog::Rejected;
    }
    return QDialog::Accepted;
}
