#ifndef CWSLICER_CONFIG_VALUE_H
#define CWSLICER_CONFIG_VALUE_H

#include "config/WordTables.h"

#include <boost/property_tree/ptree.hpp>

#include <string>

namespace cwslicer {

typedef boost::property_tree::ptree ptree;

// The text of "section.key" (or a top-level "key") in a parsed INI tree, cut before its
// first '#' and without trailing white space. Throws when the section or key is missing.
std::string get_config_string(const ptree& tree, const char* key);

// The value of key converted to T, or def when the key is missing or its text does not
// convert. Members exist for bool, float and int.
template <typename T> T get_config_value(const ptree& tree, const char* key, T def);

template <> bool get_config_value<bool>(const ptree& tree, const char* key, bool def);
template <> float get_config_value<float>(const ptree& tree, const char* key, float def);
template <> int get_config_value<int>(const ptree& tree, const char* key, int def);

// An enumerated setting: its word looked up in words, or def when the key is missing or
// the word is not in the table.
int get_config_value(const ptree& tree, const char* key, int def, const word_table_t& words);

} // namespace cwslicer

#endif
