#pragma once

#include "utils/Singleton.h"

#include <QObject>

class TaskCut;

// Starts the cut of the picked models by the current cut plane, from the cut pop-up's
// button and from a double click in the 3D view, or says why it cannot; says so too when the
// plane turns out to miss every model, which stay picked.
class CutDlgAid : public QObject, public Singleton<CutDlgAid>
{
    Q_OBJECT

public:
    // The cut task, moved to the task thread before main runs; arguments are copied in
    // before every run.
    static TaskCut s_taskCut;

    // Whether a plane has been drawn with the mouse and not yet used or removed.
    void setReadyDrawPlane(bool ready) { m_readyDrawPlane = ready; }
    bool isReadyDrawPlane() const { return m_readyDrawPlane; }
    // Removes the cut plane and forgets the drawn one.
    void resetCutPlane();

public slots:
    void processStartCut();

private:
    friend class Singleton<CutDlgAid>;
    CutDlgAid();

    bool m_readyDrawPlane = false;
};
