#ifndef CWSLICER_FIELD_TABLE_H
#define CWSLICER_FIELD_TABLE_H

#include "config/WordTables.h"
#include "config/slicer_config_t.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cwslicer {

enum field_kind_t { kind_float, kind_int, kind_bool, kind_enum };

// One setting of slicer_config_t as the reader, the writer and the clamps see it.
struct field_desc_t {
    std::string section; // empty for a top-level key
    std::string key;     // the key inside its section
    std::string path;    // "section.key", or the key alone at the top level
    field_kind_t kind;
    std::size_t offset;  // of the member within slicer_config_t
    double def;          // bools and enum values as 0/1 and the value
    double lo, hi;       // range of float and int fields; unused otherwise
    const word_table_t* words; // enum fields only

    bool has_range() const { return kind == kind_float || kind == kind_int; }

    template <typename T> T& ref(slicer_config_t& config) const
    {
        return *reinterpret_cast<T*>(reinterpret_cast<char*>(&config) + offset);
    }
    template <typename T> const T& ref(const slicer_config_t& config) const
    {
        return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&config) + offset);
    }
};

// All 300 settings in the order of the configuration file.
const std::vector<field_desc_t>& config_fields();

} // namespace cwslicer

#endif
