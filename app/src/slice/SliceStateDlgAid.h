#pragma once

#include "utils/Singleton.h"

class QWidget;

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
    // True when no shown prime tower stands over a model; otherwise says so in a box over
    // `parent` and returns false, since the tower would be printed through the model.
    bool checkPrimeTowerClear(QWidget* parent);

private:
    friend class Singleton<SliceStateDlgAid>;
    SliceStateDlgAid() = default;
};
