#pragma once

#include <QAction>
#include <QMenu>
#include <QStringList>

class QEvent;

// The files opened lately, newest on top. The list is the settings' own, changed in place
// and written at once; choosing an entry opens it again.
class RecentFileMenu : public QMenu
{
    Q_OBJECT

public:
    explicit RecentFileMenu(QWidget* parent);

public slots:
    void addFile(const QString& fileName);
    void clearFile();
    void loadFile();

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void addAction(const QString& path);
    void removeAction(const QString& path);
    void limitActionCnt();

    QAction m_clearAction;
    int m_maxCnt = 15;
    QStringList* m_files; // oldest first; owned by the settings
};
