#pragma once

#include "utils/Singleton.h"

#include "GraphTypes.h"

class QWidget;

namespace engine
{
struct SliceProfile;
} // namespace engine

// The dual-head state of the document and the confirmations before slicing that more
// than one slicing dialog asks. GUI thread only.
class SliceStateDlgAid : public Singleton<SliceStateDlgAid>
{
public:
    // A duplicate or mirror print on a machine whose two carriages move independently.
    bool isDittoPrint();
    // True when slicing may go on: nothing to convert, or the user let every model go back
    // to one extruder.
    bool checkSeparatedExtruder();
    // True when the user agrees to slice with a temperature above `limit` degrees.
    bool confirmOverTemp(float limit);
    // True when no shown prime tower stands over what slicing with `profile` lays on the plate
    // (the models' outlines, their supports, the brim, raft or wall); otherwise says so in a box
    // over `parent` and returns false, since the tower would be printed through it.
    bool checkPrimeTowerClear(QWidget* parent, const engine::SliceProfile& profile);
    // True when the raft, brim and wall slicing `models` with `profile` lays round them stay on the
    // plate; otherwise says in a box over `parent` which of them reaches beyond it, round which
    // models, and what to change in the dialog in use (the `expert` one or the basic one), and
    // returns false: the engine would refuse the run only once the backend laid it.
    bool checkLaidOnPlate(QWidget* parent, const engine::SliceProfile& profile, const graph::ModelPtrs& models,
                          bool expert);
    // True unless the run would print the tower in vase mode; then says why the slice will not
    // start in a box over `parent` and returns false.
    bool checkVaseWithoutTower(QWidget* parent, bool vaseMode);

private:
    friend class Singleton<SliceStateDlgAid>;
    SliceStateDlgAid() = default;
};
