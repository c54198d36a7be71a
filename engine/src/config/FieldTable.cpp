/*
 * Builds the table that describes each setting by its path, kind, offset, default and limits. The
 * CWSLICER_FIELDS_ lists are expanded with the row macros below, first for the top level and then
 * for each section, and each row appends one field_desc_t. The static_assert in a row matters
 * because field_desc_t::ref casts raw memory to the type its caller names.
 */
#include "config/FieldTable.h"

#include <type_traits>

namespace cwslicer {

namespace {

// Each row macro runs inside a block that names its group type, the group's offset and its
// section, so the rows themselves need not repeat the section.
#define CWSLICER_ROW(name, kind, type, def, lo, hi, words) \
    static_assert(std::is_same<decltype(group_t::name), type>::value, #name " has the wrong type"); \
    fields.push_back(field_desc_t{section, #name, section.empty() ? std::string(#name) : section + "." #name, kind, \
                                  base + offsetof(group_t, name), double(def), double(lo), double(hi), words});
#define CWSLICER_ROW_F(name, def, lo, hi) CWSLICER_ROW(name, kind_float, float, def, lo, hi, nullptr)
#define CWSLICER_ROW_I(name, def, lo, hi) CWSLICER_ROW(name, kind_int, int, def, lo, hi, nullptr)
#define CWSLICER_ROW_B(name, def) CWSLICER_ROW(name, kind_bool, bool, def, 0, 0, nullptr)
// Only the table's address is stored, so the words may be filled in after the fields are built.
#define CWSLICER_ROW_E(name, table, def) CWSLICER_ROW(name, kind_enum, int, def, 0, 0, &table)

// For shell, the group type is shell_t, base is the offset of shell in slicer_config_t, and its
// count row gets the path "shell.count".
#define CWSLICER_ADD_SECTION(sec) \
    { \
        using group_t = slicer_config_t::sec##_t; \
        const std::size_t base = offsetof(slicer_config_t, sec); \
        const std::string section = #sec; \
        CWSLICER_FIELDS_##sec(CWSLICER_ROW_F, CWSLICER_ROW_I, CWSLICER_ROW_B, CWSLICER_ROW_E) \
    }

std::vector<field_desc_t> build_fields()
{
    std::vector<field_desc_t> fields;
    fields.reserve(300);
    {
        using group_t = slicer_config_t;
        // Top-level members lie directly in slicer_config_t, so their offsets need no base. They
        // come first because in INI text a key after a section header belongs to that section.
        const std::size_t base = 0;
        const std::string section;
        CWSLICER_FIELDS_TOP(CWSLICER_ROW_F, CWSLICER_ROW_I, CWSLICER_ROW_B, CWSLICER_ROW_E)
    }
    CWSLICER_FILE_SECTIONS(CWSLICER_ADD_SECTION)
    return fields;
}

} // namespace

const std::vector<field_desc_t>& config_fields()
{
    // Built once, on the first call, and constant afterwards, so callers may keep references into
    // it.
    static const std::vector<field_desc_t> s_fields = build_fields();
    return s_fields;
}

} // namespace cwslicer
