/*
 * Writes the backend's input as AMF text. writeAmf() groups the loaded meshes by sequence number
 * in an ordered map, and writeObject() turns each group into one object: its metadata, one vertex
 * list shared by all its meshes, then one volume per mesh whose triangles index that list. The
 * text collects in a BufferedFile, which passes it to the disk in blocks of about a megabyte and
 * throws SliceError when a write fails. sequenceObjectName() and sequenceFromObjectName() are a
 * pair and have to change together.
 */
#include "AmfWriter.h"

#include "BackendSettings.h"
#include "SliceError.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>

namespace cwslicer
{

namespace
{

// Owns the open file and the text not yet written to it. An exception on the way leaves closing to
// the destructor, which drops the pending text, so a complete file needs close().
class BufferedFile
{
public:
    explicit BufferedFile(const std::string& path) : m_path(path), m_file(std::fopen(path.c_str(), "wb"))
    {
        if (!m_file)
            throw SliceError("cannot write the slicing input file " + path);
        m_buffer.reserve(1 << 20);
    }
    ~BufferedFile()
    {
        if (m_file)
            std::fclose(m_file);
    }

    BufferedFile& operator<<(const std::string& text)
    {
        m_buffer += text;
        spill();
        return *this;
    }
    BufferedFile& operator<<(const char* text)
    {
        m_buffer += text;
        spill();
        return *this;
    }
    // std::to_chars gives the shortest text that reads back as the same float, with a decimal
    // point whatever the locale. The buffer's size is not checked here; the next << does that.
    void number(float value)
    {
        char text[32];
        const auto result = std::to_chars(text, text + sizeof(text), value);
        m_buffer.append(text, result.ptr);
    }
    void number(std::uint32_t value)
    {
        char text[16];
        const auto result = std::to_chars(text, text + sizeof(text), value);
        m_buffer.append(text, result.ptr);
    }
    void close()
    {
        flush();
        const bool failed = std::fclose(m_file) != 0;
        // Cleared before the throw below, so that the destructor does not close the file a second
        // time.
        m_file = nullptr;
        if (failed)
            throw SliceError("cannot write the slicing input file " + m_path);
    }

private:
    void spill()
    {
        // Flushes above 1048576 - 4096 = 1044480 bytes, so that small pieces added after the check
        // still fit the reserved megabyte without a reallocation.
        if (m_buffer.size() > (1u << 20) - 4096)
            flush();
    }
    void flush()
    {
        if (std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
            throw SliceError("cannot write the slicing input file " + m_path);
        m_buffer.clear();
    }

    std::string m_path;
    std::FILE* m_file;
    std::string m_buffer;
};

void metadata(BufferedFile& out, const std::string& type, const std::string& value)
{
    out << "<metadata type=\"" << type << "\">" << value << "</metadata>";
}

int rolePriority(ModelRole role)
{
    return role == ModelRole::Model ? 0 : role == ModelRole::TreeSupport ? 1 : 2;
}

void writeVolume(BufferedFile& out, const LoadedModel& model, std::uint32_t base,
                 const std::vector<std::pair<std::string, std::string>>& supportSettings)
{
    out << "<volume>";
    switch (model.input.role)
    {
    case ModelRole::Model:
        // Tools count from 0 here, the backend's extruders from 1.
        metadata(out, "slic3r.extruder", std::to_string(backendTool(model.input.extruder, false) + 1));
        break;
    case ModelRole::TreeSupport:
        metadata(out, "slic3r.extruder", std::to_string(backendTool(model.input.extruder, true) + 1));
        for (const auto& [key, value] : supportSettings)
            metadata(out, "slic3r." + key, value);
        break;
    case ModelRole::LineSupport:
        metadata(out, "slic3r.volume_type", "SupportEnforcer");
        break;
    }
    const std::vector<std::uint32_t>& indices = model.mesh->indices;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        out << "<triangle><v1>";
        out.number(base + indices[i]);
        out << "</v1><v2>";
        out.number(base + indices[i + 1]);
        out << "</v2><v3>";
        out.number(base + indices[i + 2]);
        out << "</v3></triangle>\n";
    }
    out << "</volume>\n";
}

void writeObject(BufferedFile& out, int id, int sequence, std::vector<const LoadedModel*> volumes,
                 const AmfContent& content)
{
    // The sort is stable, so meshes of one role keep their input order. It must come before the
    // loops below: vertices and volumes are both written in this order, and the index bases rest
    // on it.
    std::stable_sort(volumes.begin(), volumes.end(), [](const LoadedModel* a, const LoadedModel* b) {
        return rolePriority(a->input.role) < rolePriority(b->input.role);
    });
    out << "<object id=\"" << std::to_string(id) << "\">";
    metadata(out, "name", sequenceObjectName(sequence));
    if (!content.gradualHeights.empty())
    {
        // The profile must end at the object's own top.
        float top = 0.0f;
        for (const LoadedModel* model : volumes)
            if (model->input.role != ModelRole::LineSupport)
                top = std::max(top, model->mesh->aabb.max.z);
        metadata(out, "slic3r.layer_height_profile", layerHeightProfile(content.layerHeight, top, content.gradualHeights));
    }
    out << "<mesh><vertices>\n";
    for (const LoadedModel* model : volumes)
    {
        for (const cwmesh::Vector3& v : model->mesh->vertices)
        {
            out << "<vertex><coordinates><x>";
            out.number(v.x);
            out << "</x><y>";
            out.number(v.y);
            out << "</y><z>";
            out.number(v.z);
            out << "</z></coordinates></vertex>\n";
        }
    }
    out << "</vertices>\n";
    // Each mesh's indices start at 0 while the object has one vertex list: after a first mesh of 8
    // vertices, index 0 of the second is written as 8.
    std::uint32_t base = 0;
    for (const LoadedModel* model : volumes)
    {
        writeVolume(out, *model, base, content.supportVolumeSettings);
        base += static_cast<std::uint32_t>(model->mesh->vertices.size());
    }
    out << "</mesh></object>\n";
}

} // namespace

std::string sequenceObjectName(int sequence) { return "seq" + std::to_string(sequence); }

int sequenceFromObjectName(const std::string& name)
{
    // "seq12" gives 12; "seq" alone, "seq12a" and a number too large for an int give -1.
    if (name.size() < 4 || name.compare(0, 3, "seq") != 0)
        return -1;
    int value = -1;
    const auto result = std::from_chars(name.data() + 3, name.data() + name.size(), value);
    return result.ec == std::errc() && result.ptr == name.data() + name.size() ? value : -1;
}

std::string layerHeightProfile(float base, float top, HeightValues heights)
{
    std::stable_sort(heights.begin(), heights.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string profile = "0;" + formatNumber(base);
    float current = base;
    for (const auto& [z, height] : heights)
    {
        // Steps at or beyond the ends, or of no height, are skipped. Each one kept writes its z
        // twice, with the old height and then the new, which makes a sharp step: base 0.2, top 10
        // and the pair (4, 0.1) give 0;0.2;4;0.2;4;0.1;10;0.1.
        if (!(z > 0.0f && z < top && height > 0.0f))
            continue;
        profile += ";" + formatNumber(z) + ";" + formatNumber(current);
        profile += ";" + formatNumber(z) + ";" + formatNumber(height);
        current = height;
    }
    return profile + ";" + formatNumber(top) + ";" + formatNumber(current);
}

void writeAmf(const std::string& path, const AmfContent& content)
{
    std::map<int, std::vector<const LoadedModel*>> sequences;
    for (const LoadedModel& model : *content.models)
        sequences[model.input.sequence].push_back(&model);

    BufferedFile out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<amf unit=\"millimeter\">\n";
    int id = 0;
    for (const auto& [sequence, volumes] : sequences)
        writeObject(out, id++, sequence, volumes, content);
    // Every object stays exactly where the meshes place it.
    out << "<constellation id=\"" << std::to_string(id) << "\">";
    for (int i = 0; i < id; ++i)
        out << "<instance objectid=\"" << std::to_string(i)
            << "\"><deltax>0</deltax><deltay>0</deltay><rz>0</rz></instance>";
    out << "</constellation>\n</amf>\n";
    // Writes the last block and reports a failure of fclose(), which the destructor would pass
    // over.
    out.close();
}

} // namespace cwslicer
