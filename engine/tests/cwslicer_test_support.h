/*
 * Shared helpers for the slicer settings tests: temporary files, whole-file reading and writing, a
 * default record and a comparison of two records. Paths come from temp_path(), and disk_file()
 * wraps them for ConfigParser.
 */
#ifndef CWSLICER_TEST_SUPPORT_H
#define CWSLICER_TEST_SUPPORT_H

#include "config/ConfigParser.h"
#include "config/DiskFile.h"
#include "config/FieldTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace cwslicer_test {

using namespace cwslicer;

// A folder of its own per test process, so parallel test runs never share files.
inline std::string temp_path(const std::string& name)
{
    // Runs once, on the first call, so later calls in the process return paths in the same folder.
    static const std::string dir = [] {
        std::string pattern = ::testing::TempDir() + "cwslicer_XXXXXX";
        // mkdtemp writes the final name over the six X characters, so it needs the string's own
        // writable buffer.
        if (!mkdtemp(&pattern[0]))
            throw std::runtime_error("cannot create a temporary folder");
        return pattern;
    }();
    return dir + "/" + name;
}

// A file that cannot be opened gives an empty string and no error.
inline std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_text(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of this statement, so the text can be read back at
    // once.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::shared_ptr<IVirtualFile> disk_file(const std::string& path)
{
    return std::make_shared<DiskFile>(path);
}

inline slicer_config_t defaults()
{
    slicer_config_t config;
    ConfigParser().set_default(config);
    return config;
}

// Field-by-field, since padding makes byte comparison meaningless. Floats compare by value,
// so NaN fields never match.
inline ::testing::AssertionResult same_config(const slicer_config_t& a, const slicer_config_t& b)
{
    for (const field_desc_t& field : config_fields()) {
        bool same = true;
        switch (field.kind) {
        case kind_float:
            same = field.ref<float>(a) == field.ref<float>(b);
            break;
        case kind_bool:
            same = field.ref<bool>(a) == field.ref<bool>(b);
            break;
        // Enum fields are stored as int and share this branch.
        default:
            same = field.ref<int>(a) == field.ref<int>(b);
            break;
        }
        if (!same)
            return ::testing::AssertionFailure() << field.path << " differs";
    }
    return ::testing::AssertionSuccess();
}

} // namespace cwslicer_test

#endif
