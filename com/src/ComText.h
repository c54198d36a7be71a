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

// A byte the printer's reader of a command line takes as more than text: a control byte ends
// the line or starts another command, ";" and "(" open a comment, ")" closes one, "*" begins
// the line's checksum. Every text that goes into a line, or into a comment of a print file,
// is held to this one rule.
bool is_command_char(unsigned char c);

// A text fit for a command line: short enough, and no byte the printer would read as more
// than text.
bool is_line_safe(const std::string& s, std::size_t maxLen);

} // namespace com
