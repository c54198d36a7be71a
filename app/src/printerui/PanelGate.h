#pragma once

class ComCmd;
class QString;
class QWidget;
struct ComStatus;

// What the control panel sends goes only to a printer doing nothing the panel did not ask of
// it: its latest reading shows it ready, or moving or homing at a host's bidding (the panel's
// own jogs and homing). A job of its own, a print, a print held selected, an error, or a state
// that could not be read keeps the panel's moves, heat, fans, feeds and settings back, and the
// user is told why in the printer's words; the controls act again once the printer reads ready.
// The stop of a jog or a feed does not pass here: it always goes.
class PanelGate
{
public:
    // Why a printer whose latest reading is `status` takes no command of the panel; empty where
    // it takes them.
    static QString refusal(const ComStatus& status);
    // Whether the current printer takes the panel's commands now; where it does not, the user
    // is told why in a box over `parent`.
    static bool admits(QWidget* parent);
    // Queues `cmd` for the current printer where admits(`parent`); deletes it otherwise.
    static bool put(ComCmd* cmd, QWidget* parent);
};
