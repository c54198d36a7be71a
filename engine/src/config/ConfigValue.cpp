/*
 * Turns the text of one INI key into a typed setting. get_config_string fetches and trims the
 * text, a converter for the type checks and converts it, and value_or wraps both so that an
 * exception from either yields the default. For numbers a syntax check runs before lexical_cast,
 * so unwanted forms never reach it.
 */
#include "config/ConfigValue.h"

#include <boost/lexical_cast.hpp>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace cwslicer {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Only plain decimal numbers are settings: no "nan", "inf", hexadecimal or empty text, all
// of which lexical_cast would otherwise accept or misread.
bool is_decimal_number(const std::string& text)
{
    // Walks sign, digits, fraction and exponent in turn, and the text passes only if that uses up
    // every character: "-1.5e3" passes, "1.5mm" stops at the first 'm' and fails.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && is_digit(text[i]); ++i)
            ++digits;
    // Digits on both sides of the point count together, so ".5" and "5." get past this test but
    // "." does not.
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t expStart = i;
        for (; i < text.size() && is_digit(text[i]); ++i) {
        }
        if (i == expStart)
            return false;
    }
    return i == text.size();
}

bool is_integer(const std::string& text)
{
    std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (!is_digit(text[i]))
            return false;
    return true;
}

} // namespace

std::string get_config_string(const ptree& tree, const char* key)
{
    std::string text = tree.get_child(key).data();
    // Without a '#', find gives npos and the whole text is kept. "0.2 # mm" is cut to "0.2 " and
    // then trimmed to "0.2".
    text = text.substr(0, text.find('#'));
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

namespace {

// Any failure, a missing key included, gives the default.
template <typename T, typename Convert> T value_or(T def, const ptree& tree, const char* key, Convert convert)
{
    try {
        return convert(get_config_string(tree, key));
    } catch (const std::exception&) {
        return def;
    }
}

} // namespace

template <> bool get_config_value<bool>(const ptree& tree, const char* key, bool def)
{
    // Empty text gives def; other text that is not exactly "true", such as "1" or "TRUE", reads as
    // false.
    return value_or(def, tree, key, [def](const std::string& text) { return text.empty() ? def : text == "true"; });
}

template <> float get_config_value<float>(const ptree& tree, const char* key, float def)
{
    return value_or(def, tree, key, [def](const std::string& text) {
        if (!is_decimal_number(text))
            return def;
        const float value = boost::lexical_cast<float>(text);
        // "1e99" passes the syntax check but is too large for a float; whether the cast throws or
        // gives infinity, the result is def.
        return std::isfinite(value) ? value : def;
    });
}

template <> int get_config_value<int>(const ptree& tree, const char* key, int def)
{
    return value_or(def, tree, key, [def](const std::string& text) {
        // "3000000000" is all digits but exceeds a signed 32-bit integer, so lexical_cast throws
        // and value_or returns def.
        return is_integer(text) ? boost::lexical_cast<std::int32_t>(text) : def;
    });
}

int get_config_value(const ptree& tree, const char* key, int def, const word_table_t& words)
{
    return value_or(def, tree, key, [&words](const std::string& text) { return words.right.at(text); });
}

} // namespace cwslicer
