#pragma once

#include "base/Matrix4.h"

#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace graph
{

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "project files are read and written as held in memory");

// A project file that is cut short or holds a count it cannot hold; the message names the
// fault for the log.
class ProjectFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the fields of a project file and refuses, before any allocation, every count or size
// that the bytes left cannot hold.
class ProjectInput
{
public:
    ProjectInput(std::istream& in, std::int64_t fileSize, std::int64_t position)
        : m_in(in), m_size(fileSize), m_pos(position)
    {
    }

    std::int64_t position() const { return m_pos; }
    std::int64_t left() const { return m_size - m_pos; }

    void read(void* out, std::int64_t bytes, const char* what)
    {
        if (bytes < 0 || bytes > left())
            throw ProjectFileError(std::string("the file ends inside ") + what);
        m_in.read(static_cast<char*>(out), bytes);
        if (!m_in)
            throw ProjectFileError(std::string("cannot read ") + what);
        m_pos += bytes;
    }
    void skip(std::int64_t bytes, const char* what)
    {
        if (bytes < 0 || bytes > left())
            throw ProjectFileError(std::string("the file ends inside ") + what);
        m_in.seekg(bytes, std::ios::cur);
        if (!m_in)
            throw ProjectFileError(std::string("cannot skip ") + what);
        m_pos += bytes;
    }
    template <typename T> T get(const char* what)
    {
        T value;
        read(&value, sizeof(T), what);
        return value;
    }
    cwmesh::Matrix4 matrix(const char* what)
    {
        cwmesh::Matrix4 m;
        read(&m.m[0][0], sizeof(float) * 16, what);
        return m;
    }
    // A count of items of at least itemBytes each that must still fit into the file.
    std::int64_t count(std::int64_t value, std::int64_t itemBytes, const char* what) const
    {
        if (value < 0 || (itemBytes > 0 && value > left() / itemBytes))
            throw ProjectFileError(std::string("impossible ") + what + " " + std::to_string(value));
        return value;
    }
    std::string name(const char* what)
    {
        const auto n = count(get<std::uint32_t>(what), 1, what);
        std::string text(static_cast<std::size_t>(n), '\0');
        read(&text[0], n, what);
        // A stored name ends at its first 0 byte.
        text.resize(std::strlen(text.c_str()));
        return text;
    }

private:
    std::istream& m_in;
    std::int64_t m_size;
    std::int64_t m_pos;
};

// Writes the fields of a project file; the stream reports every failed write by an exception.
class ProjectOutput
{
public:
    explicit ProjectOutput(std::ostream& out) : m_out(out) {}

    void write(const void* data, std::size_t bytes)
    {
        m_out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
        m_written += static_cast<std::int64_t>(bytes);
    }
    template <typename T> void put(const T& value) { write(&value, sizeof(T)); }
    void matrix(const cwmesh::Matrix4& m) { write(&m.m[0][0], sizeof(float) * 16); }
    void name(const std::string& text)
    {
        put(static_cast<std::uint32_t>(text.size()));
        write(text.data(), text.size());
    }
    std::int64_t position() const { return m_written; }

private:
    std::ostream& m_out;
    std::int64_t m_written = 0;
};

} // namespace graph
