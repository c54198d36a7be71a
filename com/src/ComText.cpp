/*
 * Converts between numbers and protocol text without consulting the locale, builds command lines
 * in a bounded buffer and tests text for bytes with a meaning of their own. LineText does not run
 * those tests itself, so callers must check foreign text first.
 */
#include "ComText.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cstring>

namespace com
{
namespace
{
const char* skip_blanks(const char* p, const char* end)
{
    while (p < end && isspace(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}
} // namespace

float parse_float(const char* begin, const char* end)
{
    if (end < begin)
        return 0.0f;
    const char* p = skip_blanks(begin, end);
    // from_chars accepts a minus but no plus.
    if (p < end && *p == '+')
        ++p;
    double v = 0;
    const auto r = std::from_chars(p, end, v);
    return r.ec == std::errc() ? static_cast<float>(v) : 0.0f;
}

int parse_int(const char* begin, const char* end)
{
    const char* p = skip_blanks(begin, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    long long v = 0;
    // Once past INT_MAX the value stops growing, so long long cannot overflow: "-3000000000" stops
    // at 3000000000 and is clamped to INT_MIN.
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        v = v > INT_MAX ? v : v * 10 + (*p - '0');
    if (negative)
        v = -v;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

LineText::LineText(const char* code)
{
    m_buf[0] = '~';
    m_len = 1;
    text(code);
}

LineText& LineText::text(const char* s)
{
    // Three bytes stay reserved for CR, LF and the final zero. Text that does not fit is cut
    // short, whereas a number that does not fit is left out whole.
    const std::size_t n = std::min(strlen(s), sizeof m_buf - 3 - m_len);
    memcpy(m_buf + m_len, s, n);
    m_len += n;
    return *this;
}

LineText& LineText::num(long long v)
{
    const auto r = std::to_chars(m_buf + m_len, m_buf + sizeof m_buf - 3, v);
    if (r.ec == std::errc())
        m_len = r.ptr - m_buf;
    return *this;
}

LineText& LineText::unum(unsigned long long v)
{
    const auto r = std::to_chars(m_buf + m_len, m_buf + sizeof m_buf - 3, v);
    if (r.ec == std::errc())
        m_len = r.ptr - m_buf;
    return *this;
}

LineText& LineText::fixed3(float v)
{
    const auto r = std::to_chars(m_buf + m_len, m_buf + sizeof m_buf - 3,
                                 static_cast<double>(v), std::chars_format::fixed, 3);
    if (r.ec == std::errc())
        m_len = r.ptr - m_buf;
    return *this;
}

// Call it once and last: it uses up the reserve that the appending methods count on. size() then
// includes CR and LF.
const char* LineText::end_line()
{
    m_buf[m_len++] = '\r';
    m_buf[m_len++] = '\n';
    m_buf[m_len] = '\0';
    return m_buf;
}

bool is_command_char(unsigned char c)
{
    // Bytes from 0x80 up pass, so UTF-8 names are accepted.
    return c < 0x20 || c == 0x7F || c == ';' || c == '*' || c == '(' || c == ')';
}

bool is_line_safe(const std::string& s, std::size_t maxLen)
{
    if (s.size() > maxLen)
        return false;
    for (unsigned char c : s)
        if (is_command_char(c))
            return false;
    return true;
}

} // namespace com
