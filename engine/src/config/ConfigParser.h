#ifndef CWSLICER_CONFIG_PARSER_H
#define CWSLICER_CONFIG_PARSER_H

#include "config/IVirtualFile.h"
#include "config/slicer_config_t.h"

#include <memory>

namespace cwslicer {

// Reads and writes the slicer configuration file (INI text) and holds the settings'
// defaults and range limits. Holds no state; constructing one fills the word tables.
// Failures are exceptions.
class ConfigParser {
public:
    ConfigParser();

    // Writes config, brought into range, as 368 lines: top-level keys, then each section
    // after an empty line and its "[section]" line. The caller's record is not changed.
    void save(const std::shared_ptr<IVirtualFile>& file, const slicer_config_t& config);
    // Reads file into config: defaults first, then every known key present, then the range
    // limits. Only a file that cannot be opened or is not valid INI text fails, and then
    // config keeps what it held.
    void load(const std::shared_ptr<IVirtualFile>& file, slicer_config_t& config);

    void set_default(slicer_config_t& config);
    // Every int and float into its range (strictly compared, so NaN stays), then the rules
    // between settings.
    void set_range(slicer_config_t& config);
    // The rules between settings alone.
    void set_range2(slicer_config_t& config);
};

} // namespace cwslicer

#endif
