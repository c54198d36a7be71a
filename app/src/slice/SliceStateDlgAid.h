#pragma once

#include "utils/Singleton.h"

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
    // True unless the run would print the tower in vase mode; then says why the slice will not
    // start in a box over `parent` and returns false.
    bool checkVaseWithoutTower(QWidget* parent, bool vaseMode);

private:
    friend class Singleton<SliceStateDlgAid>;
    SliceStateDlgAid() = default;
};
