#pragma once

#include "utils/Singleton.h"

#include <QObject>

class QMainWindow;

// Makes the main window reachable from everywhere: message boxes and dialogs take it as
// their parent, and the printer status cards ask it to open a connection's on-board
// preferences. The window registers itself here as the first step of its construction.
class MainWndAid : public QObject
{
    Q_OBJECT

public:
    // Null until the main window exists; a null parent gives a box without parent.
    QMainWindow* m_mainWnd = nullptr;

signals:
    void execOnBoardPref(int connectionid);

private:
    friend class Singleton<MainWndAid>;
    MainWndAid() = default;
};
