/*
 * Collects small pieces of text in one buffer and hands them to an unbuffered file whenever the
 * buffer is full. A failed write only sets a flag, so the writing code needs no checks, and
 * close() turns the flag into an exception. The caller must therefore call close() after the last
 * put, and put nothing afterwards.
 */
#include "GcodeOutput.h"

#include "SliceError.h"

#include <cmath>
#include <cstdint>

namespace cwslicer
{

namespace
{

constexpr std::size_t kBufferSize = 1 << 20;

} // namespace

GcodeOutput::GcodeOutput(const std::string& path) : m_path(path), m_file(std::fopen(path.c_str(), "wb"))
{
    if (!m_file)
        throw SliceError("cannot write the output file " + path + ": " + std::strerror(errno));
    // This buffer is the only one: the library's own would copy every byte once more.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    // Sized in full at once, because put works out the free room from the vector's size.
    m_buffer.resize(kBufferSize);
}

// Reached with an open file when close() was not called, as when an exception unwinds: what is
// still buffered is dropped.
GcodeOutput::~GcodeOutput()
{
    if (m_file)
        std::fclose(m_file);
}

void GcodeOutput::drain()
{
    if (m_used > 0 && std::fwrite(m_buffer.data(), 1, m_used, m_file) != m_used)
        m_failed = true;
    // Reset after a failure too, so put finds room again.
    m_used = 0;
}

// put drains the buffer before coming here, which keeps the bytes in order.
void GcodeOutput::putLarge(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size())
        m_failed = true;
}

void GcodeOutput::putInteger(long long value)
{
    char text[24];
    char* p = text + sizeof(text);
    // Negated as unsigned, so the smallest value has a magnitude as well.
    unsigned long long rest = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                        : static_cast<unsigned long long>(value);
    do
    {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0)
        *--p = '-';
    put(std::string_view(p, static_cast<std::size_t>(text + sizeof(text) - p)));
}

void GcodeOutput::putFixed5(double value)
{
    // Scaled to an integer, rounded half away from zero; far beyond any filament length the
    // library's formatting takes over.
    const double scaled = std::round(std::fabs(value) * 1e5);
    // Written as a negation so NaN goes this way too. Below the limit a double holds every integer
    // exactly.
    if (!(scaled < 9e15))
    {
        char text[400];
        const int n = std::snprintf(text, sizeof(text), "%.5f", value);
        put(std::string_view(text, n > 0 ? static_cast<std::size_t>(n) : 0));
        return;
    }
    const auto units = static_cast<std::uint64_t>(scaled);
    char text[32];
    char* const end = text + sizeof(text);
    char* p = end;
    // 12.345678 gives units 1234568, so whole is 12 and rest 34568.
    std::uint64_t rest = units % 100000, whole = units / 100000;
    for (int i = 0; i < 5; ++i, rest /= 10)
        *--p = static_cast<char>('0' + rest % 10);
    *--p = '.';
    do
        *--p = static_cast<char>('0' + whole % 10);
    while ((whole /= 10) != 0);
    // A value that rounds to zero gets no sign: -0.000001 is written "0.00000".
    if (value < 0 && units != 0)
        *--p = '-';
    put(std::string_view(p, static_cast<std::size_t>(end - p)));
}

void GcodeOutput::close()
{
    drain();
    std::FILE* file = m_file;
    m_file = nullptr;
    const bool failed = m_failed || std::ferror(file) || std::fclose(file) != 0;
    if (failed)
        throw SliceError("cannot write the output file " + m_path);
}

} // namespace cwslicer
