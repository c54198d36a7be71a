/*
 * Moves settings between a slicer_config_t and INI text by walking the table from config_fields(),
 * which supplies file order, defaults and limits. Loading fills a fresh record with defaults,
 * overlays the values read and then applies the limits; saving limits a copy and writes that.
 * read_value and write_value pick the conversion by field kind, while set_range2 holds the rules
 * that tie settings to one another.
 */
#include "config/ConfigParser.h"

#include "config/ConfigValue.h"
#include "config/FieldTable.h"
#include "config/WordTables.h"

#include <boost/property_tree/ini_parser.hpp>

#include <istream>
#include <locale>
#include <ostream>
#include <stdexcept>

namespace cwslicer {

namespace {

// T must be the member's real type, because ref reinterprets the bytes at the field's offset.
// Values equal to either limit stay.
template <typename T> void clamp_field(slicer_config_t& config, const field_desc_t& field)
{
    T& value = field.ref<T>(config);
    const T lo = static_cast<T>(field.lo);
    const T hi = static_cast<T>(field.hi);
    if (value < lo)
        value = lo;
    else if (value > hi)
        value = hi;
}

void write_value(std::ostream& out, const slicer_config_t& config, const field_desc_t& field)
{
    switch (field.kind) {
    case kind_float:
        out << field.ref<float>(config);
        break;
    case kind_int:
        out << field.ref<int>(config);
        break;
    case kind_bool:
        out << field.ref<bool>(config);
        break;
    case kind_enum: {
        const int value = field.ref<int>(config);
        const auto word = field.words->left.find(value);
        // set_range leaves enums alone, so a number without a word can get this far, and there is
        // no text to write for it.
        if (word == field.words->left.end())
            throw std::out_of_range("invalid value " + std::to_string(value) + " of setting " + field.path);
        out << word->second;
        break;
    }
    }
}

void read_value(const ptree& tree, slicer_config_t& config, const field_desc_t& field)
{
    const char* path = field.path.c_str();
    switch (field.kind) {
    case kind_float:
        // The field's present value is the fallback for a missing or unusable key, so the record
        // must already hold defaults.
        field.ref<float>(config) = get_config_value<float>(tree, path, field.ref<float>(config));
        break;
    case kind_int:
        field.ref<int>(config) = get_config_value<int>(tree, path, field.ref<int>(config));
        break;
    case kind_bool:
        field.ref<bool>(config) = get_config_value<bool>(tree, path, field.ref<bool>(config));
        break;
    case kind_enum:
        field.ref<int>(config) = get_config_value(tree, path, field.ref<int>(config), *field.words);
        break;
    }
}

} // namespace

ConfigParser::ConfigParser()
{
    // Enum fields are read and written through these tables, so they must be filled before load or
    // save.
    fill_word_tables();
}

void ConfigParser::set_default(slicer_config_t& config)
{
    for (const field_desc_t& field : config_fields()) {
        switch (field.kind) {
        case kind_float:
            field.ref<float>(config) = static_cast<float>(field.def);
            break;
        case kind_bool:
            field.ref<bool>(config) = field.def != 0;
            break;
        case kind_int:
        case kind_enum:
            field.ref<int>(config) = static_cast<int>(field.def);
            break;
        }
    }
}

void ConfigParser::set_range(slicer_config_t& config)
{
    for (const field_desc_t& field : config_fields()) {
        if (field.kind == kind_float)
            clamp_field<float>(config, field);
        else if (field.kind == kind_int)
            clamp_field<int>(config, field);
    }
    // Runs last because these rules compute from values already brought within their own limits.
    set_range2(config);
}

void ConfigParser::set_range2(slicer_config_t& config)
{
    // The prime tower needs walls of at least one 0.4 mm path.
    const float minTowerWall = 0.4f;
    // With outerSize 10 and innerSize 9.8 the difference is only 0.2, so innerSize becomes 9.6.
    if (config.primeTower.outerSize - config.primeTower.innerSize < minTowerWall)
        config.primeTower.innerSize = config.primeTower.outerSize - minTowerWall;

    // A layerHeight of 0.2 allows 0.3, so a deltaZ of 0.5 is cut to 0.3.
    const float maxSupportGap = 1.5f * config.layerHeight;
    if (config.lineSupport.deltaZ > maxSupportGap)
        config.lineSupport.deltaZ = maxSupportGap;

    // A vase is one shell and nothing inside.
    if (config.spiralize.vaseMode) {
        config.shell.count = 1;
        config.infill.density = 0;
        config.infill.sparseCombineCnt = 1;
    }
}

void ConfigParser::save(const std::shared_ptr<IVirtualFile>& file, const slicer_config_t& config)
{
    slicer_config_t ranged = config;
    set_range(ranged);

    file->open(IVirtualFile::open_write);
    std::ostream out(file->rdbuf());
    // The classic locale keeps '.' as the decimal point and adds no digit grouping, whatever the
    // global locale is.
    out.imbue(std::locale::classic());
    out.exceptions(std::ios_base::badbit | std::ios_base::failbit);
    // Bools must be written as words, since reading compares the text with "true".
    out << std::boolalpha;

    const std::string* section = nullptr;
    for (const field_desc_t& field : config_fields()) {
        // A header is written whenever the section name changes, so the fields of one section must
        // stand together in the table. The pointer stays valid because the table is static.
        if (!section || *section != field.section) {
            section = &field.section;
            if (!section->empty())
                out << "\n[" << *section << "]\n";
        }
        out << field.key << " = ";
        write_value(out, ranged, field);
        out << '\n';
    }
    // These calls go to the file itself, which may still hold buffered data and report a failed
    // write only now.
    file->flush();
    file->close();
}

void ConfigParser::load(const std::shared_ptr<IVirtualFile>& file, slicer_config_t& config)
{
    file->open(IVirtualFile::open_read);
    ptree tree;
    {
        std::istream in(file->rdbuf());
        boost::property_tree::ini_parser::read_ini(in, tree);
    }
    file->close();

    slicer_config_t loaded;
    set_default(loaded);
    for (const field_desc_t& field : config_fields())
        read_value(tree, loaded, field);
    set_range(loaded);
    config = loaded;
}

} // namespace cwslicer
