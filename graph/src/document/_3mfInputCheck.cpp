#include "_3mfInputCheck.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace graph
{

namespace
{

constexpr zip_int64_t maxEntries = 10000;
constexpr zip_uint64_t maxTotalSize = zip_uint64_t(2) << 30;
constexpr zip_uint64_t maxExpansion = 200;
// Counts stop growing here, above every bound.
constexpr std::size_t countCap = _3mfInputCheck::maxComponentVisits + 1;

std::size_t cappedSum(std::size_t a, std::size_t b)
{
    return std::min(a + b, countCap);
}

bool isUnsafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return true;
    std::size_t start = 0;
    while (start <= name.size())
    {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Nothing when the entry may be read, otherwise why not.
const char* entryProblem(const zip_stat_t& st, zip_uint64_t& total)
{
    if (!(st.valid & ZIP_STAT_NAME) || isUnsafeEntryName(st.name))
        return "unsafe entry name";
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
        return "entry without sizes";
    if (st.size / maxExpansion > st.comp_size)
        return "entry expands too far";
    total += st.size;
    if (total > maxTotalSize)
        return "too much data";
    return nullptr;
}

bool isModelPart(const std::string& name)
{
    const std::string ending = ".model";
    if (name.size() < ending.size())
        return false;
    std::string tail = name.substr(name.size() - ending.size());
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ending;
}

// The objects of all model parts, each named by its part and id, and what the build places.
struct Structure
{
    struct Object
    {
        bool mesh = false;
        std::vector<std::string> children;
    };
    std::unordered_map<std::string, Object> objects;
    std::vector<std::string> items;
};

// Finds the objects, components and build items of one model part in its raw bytes, fed in
// pieces. Vertices and triangles, most of a file, are passed over after their names. Every
// '<' outside comments, character data and processing instructions starts a tag, since XML
// allows none in text or attribute values.
class ModelPartScanner
{
public:
    ModelPartScanner(const std::string& part, Structure& structure)
        : m_part(part.empty() || part[0] != '/' ? "/" + part : part), m_structure(structure)
    {
    }

    // Nothing while the bytes can be followed, otherwise why not.
    const char* feed(const char* data, std::size_t size)
    {
        m_buffer.append(data, size);
        scan(false);
        return m_problem;
    }

    // After the last bytes: nothing when the part ended after complete markup.
    const char* finish()
    {
        scan(true);
        return m_problem ? m_problem : m_buffer.empty() ? nullptr : "truncated model part";
    }

private:
    static constexpr std::size_t maxMarkup = 1 << 20;
    // Bytes that tell every kind of markup apart ("<![CDATA[").
    static constexpr std::size_t longestOpening = 9;

    void scan(bool last)
    {
        std::size_t pos = 0;
        while (!m_problem)
        {
            const std::size_t start = m_buffer.find('<', pos);
            if (start == std::string::npos)
            {
                m_buffer.clear();
                return;
            }
            const std::size_t next =
                !last && m_buffer.size() - start < longestOpening ? std::string::npos : markup(start);
            if (next == std::string::npos)
            {
                m_buffer.erase(0, start);
                if (m_buffer.size() > maxMarkup)
                    m_problem = "markup too long";
                return;
            }
            pos = next;
        }
    }

    // Where the markup at start ends, or npos when it is not complete yet.
    std::size_t markup(std::size_t start)
    {
        for (const auto& [open, close] :
             {std::pair("<!--", "-->"), std::pair("<![CDATA[", "]]>"), std::pair("<?", "?>")})
            if (m_buffer.compare(start, std::strlen(open), open) == 0)
            {
                const std::size_t end = m_buffer.find(close, start + std::strlen(open));
                return end == std::string::npos ? end : end + std::strlen(close);
            }
        if (m_buffer.compare(start, 2, "<!") == 0)
        {
            m_problem = "document type declaration";
            return start;
        }
        const bool closing = m_buffer.compare(start, 2, "</") == 0;
        const std::size_t nameStart = start + (closing ? 2 : 1);
        const std::size_t nameEnd = m_buffer.find_first_of(" \t\r\n/>", nameStart);
        if (nameEnd == std::string::npos)
            return nameEnd;
        std::string name = m_buffer.substr(nameStart, nameEnd - nameStart);
        name.erase(0, name.find(':') + 1);
        if (closing)
        {
            if (name == "object")
                m_current.clear();
            return nameEnd;
        }
        if (name == "mesh" && !m_current.empty())
            m_structure.objects[m_current].mesh = true;
        if (name != "object" && name != "component" && name != "item" && name != "model")
            return nameEnd;
        std::vector<std::pair<std::string, std::string>> attributes;
        const std::size_t end = readAttributes(nameEnd, attributes);
        if (end == std::string::npos || m_problem)
            return end;
        takeElement(name, attributes);
        if (name == "object" && m_buffer[end - 2] == '/')
            m_current.clear();
        return end;
    }

    // Reads name="value" pairs up to the tag's end; returns the position after it.
    std::size_t readAttributes(std::size_t pos, std::vector<std::pair<std::string, std::string>>& out)
    {
        const char* const blanks = " \t\r\n";
        while (true)
        {
            pos = m_buffer.find_first_not_of(blanks, pos);
            if (pos == std::string::npos)
                return pos;
            if (m_buffer[pos] == '>' || m_buffer[pos] == '/')
            {
                const std::size_t close = m_buffer.find('>', pos);
                return close == std::string::npos ? close : close + 1;
            }
            const std::size_t equals = m_buffer.find('=', pos);
            if (equals == std::string::npos)
                return equals;
            const std::size_t quote = m_buffer.find_first_not_of(blanks, equals + 1);
            if (quote == std::string::npos)
                return quote;
            if (m_buffer[quote] != '"' && m_buffer[quote] != '\'')
            {
                m_problem = "malformed model part";
                return quote;
            }
            const std::size_t valueEnd = m_buffer.find(m_buffer[quote], quote + 1);
            if (valueEnd == std::string::npos)
                return valueEnd;
            std::string name = m_buffer.substr(pos, equals - pos);
            name.erase(name.find_last_not_of(blanks) + 1);
            out.emplace_back(name, m_buffer.substr(quote + 1, valueEnd - quote - 1));
            pos = valueEnd + 1;
        }
    }

    void takeElement(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& attributes)
    {
        if (name == "model")
        {
            for (const auto& [attribute, value] : attributes)
                if (attribute.compare(0, 6, "xmlns:") == 0 && value == productionNamespace)
                    m_productionPath = attribute.substr(6) + ":path";
            return;
        }
        std::string key = objectKey(attributes, name == "object" ? "id" : "objectid");
        if (key.empty())
            return;
        if (name == "object")
        {
            m_current = key;
            m_structure.objects[key];
        }
        else if (name == "item")
            m_structure.items.push_back(key);
        else if (!m_current.empty())
            m_structure.objects[m_current].children.push_back(key);
    }

    // Part and number of the object an element names; ids the library might read otherwise
    // than this check are refused.
    std::string objectKey(const std::vector<std::pair<std::string, std::string>>& attributes,
                          const char* idName)
    {
        std::string part = m_part;
        std::string id;
        for (const auto& [attribute, value] : attributes)
            if (attribute == idName)
                id = value;
            else if (!m_productionPath.empty() && attribute == m_productionPath)
                part = value;
        const std::size_t first = id.find_first_not_of(" \t\r\n");
        const std::string digits =
            first == std::string::npos ? "" : id.substr(first, id.find_last_not_of(" \t\r\n") + 1 - first);
        if (digits.empty() || digits.size() > 10 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
        {
            m_problem = "unexpected object id";
            return {};
        }
        return part + '#' + std::to_string(std::stoull(digits));
    }

    static constexpr const char* productionNamespace =
        "http://schemas.microsoft.com/3dmanufacturing/production/2015/06";

    const std::string m_part;
    Structure& m_structure;
    std::string m_buffer;
    std::string m_current;
    std::string m_productionPath;
    const char* m_problem = nullptr;
};

// Streams one model part through the scanner.
const char* scanModelPart(zip_t* zip, zip_uint64_t index, const std::string& name, Structure& structure)
{
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (!file)
        return "unreadable model part";
    ModelPartScanner scanner(name, structure);
    std::vector<char> buffer(1 << 16);
    const char* problem = nullptr;
    while (!problem)
    {
        const zip_int64_t read = zip_fread(file, buffer.data(), buffer.size());
        if (read <= 0)
        {
            problem = read < 0 ? "unreadable model part" : scanner.finish();
            break;
        }
        problem = scanner.feed(buffer.data(), std::size_t(read));
    }
    zip_fclose(file);
    return problem;
}

// What placing one object costs: meshes placed and components objects passed.
struct Cost
{
    std::size_t meshes = 0;
    std::size_t visits = 0;
};

class CostWalk
{
public:
    explicit CostWalk(const Structure& structure) : m_structure(structure) {}

    Cost cost(const std::string& key)
    {
        const auto known = m_costs.find(key);
        if (known != m_costs.end() || m_problem)
            return known != m_costs.end() ? known->second : Cost();
        const auto object = m_structure.objects.find(key);
        if (object == m_structure.objects.end())
            return Cost();
        // An object that claims both a mesh and components is charged for both.
        const Cost own{object->second.mesh ? 1u : 0u, 0};
        if (object->second.children.empty() && object->second.mesh)
            return m_costs[key] = own;
        if (std::find(m_path.begin(), m_path.end(), key) != m_path.end())
            m_problem = "component contains itself";
        else if (m_path.size() >= _3mfInputCheck::maxComponentDepth)
            m_problem = "components nested too deep";
        if (m_problem)
            return Cost();
        m_path.push_back(key);
        Cost total{own.meshes, 1};
        for (const std::string& child : object->second.children)
        {
            const Cost c = cost(child);
            total = {cappedSum(total.meshes, c.meshes), cappedSum(total.visits, c.visits)};
        }
        m_path.pop_back();
        return m_costs[key] = total;
    }

    const char* problem() const { return m_problem; }

private:
    const Structure& m_structure;
    std::unordered_map<std::string, Cost> m_costs;
    std::vector<std::string> m_path;
    const char* m_problem = nullptr;
};

const char* structureProblem(const Structure& structure)
{
    CostWalk walk(structure);
    Cost total;
    for (const std::string& item : structure.items)
    {
        const Cost c = walk.cost(item);
        total = {cappedSum(total.meshes, c.meshes), cappedSum(total.visits, c.visits)};
    }
    if (walk.problem())
        return walk.problem();
    if (total.meshes > _3mfInputCheck::maxPlacedMeshes)
        return "too many placed meshes";
    if (total.visits > _3mfInputCheck::maxComponentVisits)
        return "too many component placements";
    return nullptr;
}

const char* containerProblem(zip_t* zip)
{
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0 || count > maxEntries)
        return "too many entries";
    std::vector<std::pair<zip_uint64_t, std::string>> modelParts;
    zip_uint64_t total = 0;
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i)
    {
        zip_stat_t st;
        zip_stat_init(&st);
        const char* problem =
            zip_stat_index(zip, i, 0, &st) != 0 ? "unreadable entry" : entryProblem(st, total);
        if (problem)
            return problem;
        if (isModelPart(st.name))
            modelParts.emplace_back(i, st.name);
    }
    Structure structure;
    for (const auto& [index, name] : modelParts)
        if (const char* problem = scanModelPart(zip, index, name, structure))
            return problem;
    return structureProblem(structure);
}

} // namespace

bool _3mfInputCheck::check(const QByteArray& path)
{
    int error = 0;
    zip_t* zip = zip_open(path.constData(), ZIP_RDONLY, &error);
    if (!zip)
    {
        std::printf("could not open 3MF container: %d\n", error);
        return false;
    }
    const char* problem = containerProblem(zip);
    zip_discard(zip);
    if (problem)
        std::printf("3MF file refused: %s\n", problem);
    return !problem;
}

} // namespace graph
