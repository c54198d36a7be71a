#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ComCmd;
class QWidget;
struct ComStatus;

// What the control panel sends goes only to a printer doing nothing the panel did not ask of
// it: ready, or moving or homing as this program asked it (the panel's own jogs and homing). A
// job of its own (its panel's homing or moving included), a print, a print held selected, an
// error, or a state that could not be read keeps the panel's moves, heat, fans, feeds and
// settings back, and the user is told why in the printer's words; the controls act again once
// the printer reads ready.
// A press is judged twice: at once against the latest reading, and again when its bytes go,
// against a reading taken right before them (ComGatedCmd): the printer may turn between the two.
// The stop of a jog or a feed the user pressed does not pass here: it always goes.
class PanelGate
{
public:
    // Why a printer whose latest reading is `status` takes no command of the panel; empty where
    // it takes them.
    static QString refusal(const ComStatus& status);
    // Whether the current printer takes the panel's commands now; where it does not, the user
    // is told why in a box over `parent`.
    static bool admits(QWidget* parent);
    // Queues `cmds` for the current printer as one act judged at its bytes, where
    // admits(`parent`); deletes them otherwise. `sent`, where given, receives the mark set
    // once they went out (none where refused at once); `onRefused` runs on the link's thread
    // where the printer kept them back at their bytes.
    static bool put(std::vector<ComCmd*> cmds, QWidget* parent,
                    std::shared_ptr<std::atomic<bool>>* sent = nullptr, std::function<void()> onRefused = {});
    static bool put(ComCmd* cmd, QWidget* parent) { return put(std::vector<ComCmd*>{cmd}, parent); }
};
