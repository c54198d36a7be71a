#pragma once

#include <cstddef>
#include <string>

namespace com
{
// Numbers on the wire always use a decimal point, whatever locale the process runs in.
// Parsing follows atof/atoi: leading blanks skipped, the longest numeric prefix taken,
// 0 when there is none.
float parse_float(const char* begin, const char* end);
int parse_int(const char* begin, const char* end);

// Builds one command line in a fixed buffer; nothing is written past it.
class LineText
{
public:
    explicit LineText(const char* code);
    LineText& text(const char* s);
    LineText& text(const std::string& s) { return text(s.c_str()); }
    LineText& num(long long v);
    LineText& unum(unsigned long long v);
    LineText& fixed3(float v);
    const char* end_line();
    std::size_t size() const { return m_len; }

private:
    char m_buf[256];
    std::size_t m_len = 0;
};

// A text fit for a command line: short enough, and no control byte that would end the
// line early or start another command.
bool is_line_safe(const std::string& s, std::size_t maxLen);

} // namespace com
