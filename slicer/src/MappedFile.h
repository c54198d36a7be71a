#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace cwslicer
{

// A whole file as read-only memory, so that its lines can be looked at in place, without a
// copy or an allocation per line. The file must not shrink while it is mapped.
class MappedFile
{
public:
    // Throws SliceError naming what when the file cannot be opened or mapped.
    MappedFile(const std::string& path, const std::string& what);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view text() const { return {m_data, m_size}; }

    // Calls onLine with each line, without its line feed; a last line without one counts too.
    template <typename F> void forEachLine(F&& onLine) const
    {
        const char* p = m_data;
        const char* const end = m_data + m_size;
        while (p < end)
        {
            const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!lineEnd)
                lineEnd = end;
            onLine(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
            p = lineEnd + 1;
        }
    }

private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace cwslicer
