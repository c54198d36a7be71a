#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace cwslicer
{

// A G-code file written through one large buffer: lines are assembled in place from pieces,
// so writing a line allocates nothing and the file sees few, large writes.
class GcodeOutput
{
public:
    // Throws SliceError when the file cannot be created.
    explicit GcodeOutput(const std::string& path);
    ~GcodeOutput();
    GcodeOutput(const GcodeOutput&) = delete;
    GcodeOutput& operator=(const GcodeOutput&) = delete;

    void put(std::string_view text)
    {
        if (text.size() > m_buffer.size() - m_used)
            drain();
        if (text.size() > m_buffer.size() - m_used)
            return putLarge(text);
        std::memcpy(m_buffer.data() + m_used, text.data(), text.size());
        m_used += text.size();
    }
    void put(char c)
    {
        if (m_used == m_buffer.size())
            drain();
        m_buffer[m_used++] = c;
    }
    void putInteger(long long value);
    // value with exactly five decimals, as "%.5f" writes it.
    void putFixed5(double value);

    // Writes out the rest and closes the file; throws SliceError when anything failed.
    void close();

private:
    void drain();
    void putLarge(std::string_view text);

    std::string m_path;
    std::FILE* m_file = nullptr;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    bool m_failed = false;
};

} // namespace cwslicer
