#pragma once

namespace graph
{

// Number reading for the print-file readers, which parse millions of numbers per file.
// Both give exactly what atof and atoi give for text in the C locale, whatever the process
// locale is; plain decimals take a fast path, anything else (exponents, hexadecimal, inf,
// nan, very long digit runs) falls back to the C library.
class NumberText
{
public:
    // The number at s after optional white space; *end (when given) is set past it, or to s
    // when there is none (the value is then 0).
    static double toDouble(const char* s, const char** end = nullptr);
    // atoi without its undefined overflow: out-of-range values are clamped.
    static int toInt(const char* s);
};

} // namespace graph
