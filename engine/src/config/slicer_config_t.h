#ifndef CWSLICER_SLICER_CONFIG_T_H
#define CWSLICER_SLICER_CONFIG_T_H

#include "config/slicer_config_fields.h"

namespace cwslicer {

#define CWSLICER_MEMBER_F(name, def, lo, hi) float name = static_cast<float>(def);
#define CWSLICER_MEMBER_I(name, def, lo, hi) int name = def;
#define CWSLICER_MEMBER_B(name, def) bool name = def;
#define CWSLICER_MEMBER_E(name, table, def) int name = def;
#define CWSLICER_MEMBERS CWSLICER_MEMBER_F, CWSLICER_MEMBER_I, CWSLICER_MEMBER_B, CWSLICER_MEMBER_E
#define CWSLICER_APPLY(list, args) list(args)

#define CWSLICER_GROUP(sec) \
    struct sec##_t { \
        CWSLICER_APPLY(CWSLICER_FIELDS_##sec, CWSLICER_MEMBERS) \
    } sec;

// raft's bottomLayerCnt stands before bottomDensity in the record, though the file
// writes them the other way round.
#define CWSLICER_RAFT_GROUP(sec) \
    struct sec##_t { \
        CWSLICER_APPLY(CWSLICER_RAFT_HEAD, CWSLICER_MEMBERS) \
        CWSLICER_APPLY(CWSLICER_RAFT_BOTTOM_LAYER_CNT, CWSLICER_MEMBERS) \
        CWSLICER_APPLY(CWSLICER_RAFT_BOTTOM_DENSITY, CWSLICER_MEMBERS) \
        CWSLICER_APPLY(CWSLICER_RAFT_TAIL, CWSLICER_MEMBERS) \
    } sec;

// Every setting one slicer run receives, one member per key of the slicer configuration
// file: top-level keys directly, the keys of a section in the group named as the section
// (shell.count is member count of group shell). A plain value: copy it by assignment.
// A new record holds the defaults, as ConfigParser::set_default assigns them.
struct slicer_config_t {
    CWSLICER_APPLY(CWSLICER_FIELDS_TOP, CWSLICER_MEMBERS)
    CWSLICER_RECORD_SECTIONS(CWSLICER_GROUP, CWSLICER_RAFT_GROUP)
};

#undef CWSLICER_RAFT_GROUP
#undef CWSLICER_GROUP
#undef CWSLICER_APPLY
#undef CWSLICER_MEMBERS
#undef CWSLICER_MEMBER_E
#undef CWSLICER_MEMBER_B
#undef CWSLICER_MEMBER_I
#undef CWSLICER_MEMBER_F

} // namespace cwslicer

#endif
