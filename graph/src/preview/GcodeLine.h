#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace graph
{

// A line of G-code as a printer's firmware reads it, for every reader of a file that goes to a
// printer: the check before sending, the preview and the machine record. A line ends at CR, at
// LF or at CR LF. Its words are a letter (in either case, though some firmwares read capitals
// only) and the number after it, with or without blanks before, between and after them; a
// comment after ";" or between "( )" (to the line's end where no ")" closes it) and a checksum
// after "*" are no part of it. A number is a sign, digits and a fraction; where a C library's
// reading of numbers would take on what follows it ("X10E5", "X0x60"), firmwares read the line
// in different ways.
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
        // The letter is written in small letters, which a firmware that reads capitals only
        // passes over.
        bool lowerCase;
    };

    // Where the line that begins at `p` ends: at its first CR or LF; null when neither is
    // before `end`. Both are looked for in a window that grows along a long line, never to
    // `end` at every line: lines that all end at CR are found in one pass, as those at LF.
    static const char* stop(const char* p, const char* end)
    {
        for (std::size_t window = kFirstWindow; p < end; p += window, window *= 2)
        {
            window = std::min(window, static_cast<std::size_t>(end - p));
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', window));
            const std::size_t before = lf ? static_cast<std::size_t>(lf - p) : window;
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', before));
            if (cr || lf)
                return cr ? cr : lf;
        }
        return nullptr;
    }

    // Where the next line begins after the line end at `at`: a CR LF is one end. The LF of a CR
    // at the last byte before `end` is not known yet; the caller reads on before taking it.
    static const char* next(const char* at, const char* end)
    {
        return *at == '\r' && at + 1 < end && at[1] == '\n' ? at + 2 : at + 1;
    }

    // The words of the line from `p` to `end` into `words`. False when the line is not read one
    // way by every firmware: where the command part holds what is no word (a byte that is no
    // letter, digit or blank outside a word's number, a control byte), a NUL anywhere in the
    // line, a letter given twice (some keep the first, some the last, some add them), a number
    // a firmware reads on or holds otherwise (below), a bracket holding a letter, ";" or "*"
    // beside a word (a firmware built without bracket comments reads a word there, or ends the
    // line's command part inside it), a "*" followed by what is no checksum's digits, or a
    // command part longer than a firmware keeps of a line (fits). A word in small letters is
    // read as the capital's, and told (Word::lowerCase).
    static bool readWords(const char* p, const char* end, std::vector<Word>& words)
    {
        words.clear();
        const char* const begin = p;
        bool plain = true;
        bool hidden = false;
        unsigned letters = 0;
        while (p < end)
        {
            const char c = *p++;
            const unsigned char kind = kKinds[static_cast<unsigned char>(c)];
            if (kind == kBlank)
                continue;
            if (kind == kEnd)
                return plain && !(hidden && !words.empty())
                       && (c == ';' ? fitsUpTo(begin, p - 1) : fits(begin, end) && isChecksum(p, end))
                       && !std::memchr(p, '\0', static_cast<std::size_t>(end - p));
            if (kind == kParen)
            {
                const void* close = std::memchr(p, ')', static_cast<std::size_t>(end - p));
                const char* inside = close ? static_cast<const char*>(close) : end;
                plain = plain && !std::memchr(p, '\0', static_cast<std::size_t>(inside - p));
                hidden = hidden || holdsWordOrEnd(p, inside);
                p = close ? inside + 1 : end;
                continue;
            }
            if (kind == kStray)
            {
                plain = false;
                continue;
            }
            const unsigned bit = 1u << ((c & ~0x20) - 'A');
            plain = plain && !(letters & bit);
            letters |= bit;
            const char* number = p;
            // "inf" and "nan", which the C library reads as numbers, hold N: no command takes it.
            p = readNumber(p, end, plain);
            const bool lowerCase = c >= 'a';
            words.push_back(Word{static_cast<char>(c & ~0x20), number, static_cast<int>(p - number), lowerCase});
        }
        return plain && !(hidden && !words.empty()) && fitsUpTo(begin, end);
    }

    // The most bytes of a line's command part (from its first byte that is no blank to its
    // comment, blanks at the end not counted) that a firmware of these machines keeps: what
    // follows is lost, so the command made is not the one written.
    static constexpr std::ptrdiff_t kCommandBytes = 96;

    // Whether the command part of the line from `p` to `end` (up to ";") is kept whole.
    static bool fits(const char* p, const char* end)
    {
        const void* comment = std::memchr(p, ';', static_cast<std::size_t>(end - p));
        return fitsUpTo(p, comment ? static_cast<const char*>(comment) : end);
    }

    // The most digits of a number before its point, and in all, that firmwares read alike: a
    // larger whole number overflows a 32-bit integer, and past 15 digits readings round apart.
    static constexpr int kWholeDigits = 9;
    static constexpr int kDigits = 15;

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
    static bool fitsUpTo(const char* p, const char* end)
    {
        if (end - p <= kCommandBytes)
            return true;
        while (p < end && isBlank(*p))
            ++p;
        while (end > p && isBlank(end[-1]))
            --end;
        return end - p <= kCommandBytes;
    }

    // Whether what is from `p` to `end` holds a letter, ";" or "*": what a firmware that does
    // not read brackets as a comment takes for a word or the end of the command part.
    static bool holdsWordOrEnd(const char* p, const char* end)
    {
        for (; p < end; ++p)
        {
            const unsigned char kind = kKinds[static_cast<unsigned char>(*p)];
            if (kind == kLetter || kind == kEnd)
                return true;
        }
        return false;
    }

    // Whether what follows a "*" at `p` is a checksum: its digits, blanks after them and
    // nothing more up to a comment after ";".
    static bool isChecksum(const char* p, const char* end)
    {
        const char* digits = p;
        while (p < end && isDigit(*p))
            ++p;
        if (p == digits)
            return false;
        while (p < end && isBlank(*p))
            ++p;
        return p == end || *p == ';';
    }

    // How far the first look for a line's end reaches: past most lines of a print file.
    static constexpr std::size_t kFirstWindow = 128;

    // Past the number at `p`, as skipNumber; `plain` turns false where firmwares read it in
    // different ways: too many digits, or followed by what a C library's reading of numbers takes
    // on, an exponent ("2E3", "3.2e2") or a hexadecimal number ("0x60").
    static const char* readNumber(const char* p, const char* end, bool& plain)
    {
        const char* q = p;
        while (q < end && isBlank(*q))
            ++q;
        if (q < end && (*q == '-' || *q == '+'))
            ++q;
        const char* digits = q;
        while (q < end && isDigit(*q))
            ++q;
        const std::ptrdiff_t whole = q - digits;
        std::ptrdiff_t all = whole;
        if (q < end && *q == '.')
        {
            const char* fraction = ++q;
            while (q < end && isDigit(*q))
                ++q;
            all += q - fraction;
        }
        if (all == 0)
            return p;
        if (whole > kWholeDigits || all > kDigits)
            plain = false;
        else if (q < end && (*q | 0x20) == 'e')
            plain = plain && !startsExponent(q + 1, end);
        else if (q < end && (*q | 0x20) == 'x')
            plain = plain && !(whole == 1 && all == 1 && digits[0] == '0');
        return q;
    }

    // Whether the exponent of a number begins at `p`: digits, after a sign or not.
    static bool startsExponent(const char* p, const char* end)
    {
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        return p < end && isDigit(*p);
    }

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
