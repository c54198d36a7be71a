#pragma once

namespace graph
{

// The thickness each kind of path of a print file is laid with, found from the heights its
// layers are printed at. Supports may be printed in layers of their own, between the model's
// and of another thickness: each kind then stands on its own stack, and a layer of it is as
// thick as its step up from the kind's layer before, not from whatever was printed last. Where
// a kind's stack breaks off (the first model layer on a raft, supports on the model, a gap)
// the step from the highest layer of either kind below is taken; a print that starts low again
// (objects printed one after another) starts from the plate.
class LayerThickness
{
public:
    enum Kind
    {
        MODEL,
        SUPPORT,
        KINDS
    };

    // Thicker than this no nozzle lays a layer (mm).
    static constexpr float maxThickness = 1.0f;

    // The thickness of the paths of `kind` printed at `z`, a layer after those given before.
    // `stated` is what the file says of the layer, taken only when its heights tell nothing
    // plausible. Never 0 or less.
    float next(Kind kind, float z, float stated);
    // Whether the last layer of `kind` stood on the kind's own layer before it.
    bool continued(Kind kind) const { return m_continued[kind]; }

private:
    float highestBelow(float z) const;
    static bool plausible(float thickness);

    // Where each kind's last layer was printed, and its thickness; 0 before its first.
    float m_top[KINDS] = {0.0f, 0.0f};
    float m_thickness[KINDS] = {0.0f, 0.0f};
    bool m_continued[KINDS] = {false, false};
    float m_lastZ = 0.0f;
};

} // namespace graph
