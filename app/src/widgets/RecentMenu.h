#pragma once

#include "back/TextId.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

class QEvent;

// A menu of entries used lately, newest on top, above a separator and an entry that
// clears them. The list is the settings' own (oldest first), changed in place and written
// whenever it changes; choosing an entry hands its text to the subclass.
class RecentMenu : public QMenu
{
    Q_OBJECT

public:
    RecentMenu(QStringList* entries, TextId clearText, QWidget* parent);

    // The most entries kept; one more pushes the oldest out.
    static constexpr int s_maxCnt = 15;

protected:
    // Puts `text` on top; nothing changes, and nothing is written, when it is there already.
    void addEntry(const QString& text);
    void clearEntries();
    virtual void onChosen(const QString& text) = 0;
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void addAction(const QString& text);
    void removeAction(const QString& text);
    void limitActionCnt();

    QAction m_clearAction;
    TextId m_clearText;
    QStringList* m_entries; // oldest first; owned by the settings
};
