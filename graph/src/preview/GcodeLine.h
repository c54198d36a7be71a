#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace graph
{

// A line of G-code as a printer's firmware reads it, for every reader of a file that goes to a
// printer: the check before sending, the preview and the machine record. A line ends at CR, at
// LF or at CR LF. Its words are a letter (in either case) and the number after it, with or
// without blanks before, between and after them; a comment after ";" or between "( )" (to the
// line's end where no ")" closes it) and a checksum after "*" are no part of it. A number is a
// sign, digits and a fraction, read as the firmware reads it: no exponent, so "X10E5" is X10
// and E5.
class GcodeLine
{
public:
    struct Word
    {
        // In capitals.
        char letter;
        // The number as written, blanks before it included; empty when none follows the letter.
        const char* text;
        int size;
    };

    // Where the line that begins at `p` ends: at its first CR or LF; null when neither is
    // before `end`.
    static const char* stop(const char* p, const char* end)
    {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>((lf ? lf : end) - p)));
        return cr ? cr : lf;
    }

    // Where the next line begins after the line end at `at`: a CR LF is one end. The LF of a CR
    // at the last byte before `end` is not known yet; the caller reads on before taking it.
    static const char* next(const char* at, const char* end)
    {
        return *at == '\r' && at + 1 < end && at[1] == '\n' ? at + 2 : at + 1;
    }

    // The words of the line from `p` to `end` into `words`. False when the command part holds
    // what is no word, which firmwares read in different ways: a byte that is no letter, digit
    // or blank outside a word's number, a control byte, a number written with an exponent
    // ("3.2e2"), a NUL anywhere in the line.
    static bool readWords(const char* p, const char* end, std::vector<Word>& words)
    {
        words.clear();
        bool plain = true;
        while (p < end)
        {
            const char c = *p++;
            const unsigned char kind = kKinds[static_cast<unsigned char>(c)];
            if (kind == kBlank)
                continue;
            if (kind == kEnd)
                return plain && !std::memchr(p, '\0', static_cast<std::size_t>(end - p));
            if (kind == kParen)
            {
                const void* close = std::memchr(p, ')', static_cast<std::size_t>(end - p));
                plain = plain && !std::memchr(p, '\0', static_cast<std::size_t>((close ? static_cast<const char*>(close) : end) - p));
                p = close ? static_cast<const char*>(close) + 1 : end;
                continue;
            }
            if (kind == kStray)
            {
                plain = false;
                continue;
            }
            const char* number = p;
            p = skipNumber(p, end);
            // A small "e" right after a number: an exponent as C writes it.
            if (p != number && p + 1 < end && *p == 'e' && isNumberStart(p[1]))
                plain = false;
            words.push_back(Word{static_cast<char>(c & ~0x20), number, static_cast<int>(p - number)});
        }
        return plain;
    }

    // Past the number at `p`: blanks before it, a sign, digits and a fraction. `p` when no
    // digit is there.
    static const char* skipNumber(const char* p, const char* end)
    {
        const char* q = p;
        while (q < end && isBlank(*q))
            ++q;
        if (q < end && (*q == '-' || *q == '+'))
            ++q;
        int digits = 0;
        for (; q < end && isDigit(*q); ++q)
            ++digits;
        if (q < end && *q == '.')
            for (++q; q < end && isDigit(*q); ++q)
                ++digits;
        return digits > 0 ? q : p;
    }

    // The number from `p` to `end` (as skipNumber finds it); false, with 0, when no digit is
    // there or it is too large to hold. Exactly what the C library reads for up to 15 digits.
    static bool number(const char* p, const char* end, double& value)
    {
        while (p < end && isBlank(*p))
            ++p;
        const bool negative = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        double mantissa = 0.0;
        double scale = 1.0;
        int digits = 0;
        for (; p < end && isDigit(*p); ++p, ++digits)
            mantissa = mantissa * 10.0 + (*p - '0');
        if (p < end && *p == '.')
            for (++p; p < end && isDigit(*p); ++p, ++digits, scale *= 10.0)
                mantissa = mantissa * 10.0 + (*p - '0');
        value = (negative ? -mantissa : mantissa) / scale;
        if (digits > 0 && std::isfinite(value))
            return true;
        value = 0.0;
        return false;
    }

    static bool number(const Word& w, double& value) { return number(w.text, w.text + w.size, value); }

    // The number at `p` in a text that ends with a NUL.
    static double number(const char* p)
    {
        double value = 0.0;
        number(p, p + std::strlen(p), value);
        return value;
    }

    // Whether the byte ends the command part of a line: a comment or a checksum begins.
    static bool endsCommand(char c) { return c == ';' || c == '*'; }

    static bool isBlank(char c) { return c == ' ' || c == '\t'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

private:
    static bool isNumberStart(char c) { return isDigit(c) || c == '-' || c == '+'; }

    // What a byte is to the reader of a line: a letter begins a word, ";" and "*" end what the
    // firmware reads of the line, "(" opens a comment; anything else is stray.
    enum Kind : unsigned char
    {
        kStray,
        kBlank,
        kLetter,
        kEnd,
        kParen
    };

    static inline const std::array<unsigned char, 256> kKinds = []
    {
        std::array<unsigned char, 256> k{};
        for (int c = 'A'; c <= 'Z'; ++c)
            k[static_cast<std::size_t>(c)] = k[static_cast<std::size_t>(c - 'A' + 'a')] = kLetter;
        k[' '] = k['\t'] = kBlank;
        k[';'] = k['*'] = kEnd;
        k['('] = kParen;
        return k;
    }();
};

} // namespace graph
