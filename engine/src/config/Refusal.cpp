/*
 * Turns a refusal into one line of text and reads it back. Both directions use the same prefixes
 * and separator, so a change to one of these constants keeps writer and reader in step.
 */
#include "config/Refusal.h"

#include <utility>

namespace cwslicer {

const char* const kNoPadRoom = "no-pad-room";
const char* const kRaftBeyondPlate = "raft-beyond-plate";
const char* const kBrimBeyondPlate = "brim-beyond-plate";
const char* const kWallBeyondPlate = "wall-beyond-plate";

namespace {
const std::string kRefusalField = "refusal:";
const std::string kFileField = "file:";
const char kSeparator = '*';
} // namespace

std::string refusalLine(const Refusal& refusal)
{
    std::string line = kRefusalField + refusal.reason;
    for (const std::string& file : refusal.files)
        line += kSeparator + kFileField + file;
    return line;
}

// Parses into a local first, so the caller's refusal is left as it was when false is returned.
bool readRefusalLine(const std::string& line, Refusal& refusal)
{
    if (line.compare(0, kRefusalField.size(), kRefusalField) != 0)
        return false;
    Refusal read;
    std::size_t begin = kRefusalField.size();
    // The first field is the reason and each later one must start with "file:", so
    // "refusal:no-pad-room*file:a" gives one reason and one file.
    for (bool first = true;; first = false) {
        const std::size_t end = line.find(kSeparator, begin);
        const std::string field = line.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (first)
            read.reason = field;
        else if (field.compare(0, kFileField.size(), kFileField) == 0)
            read.files.push_back(field.substr(kFileField.size()));
        else
            return false;
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    // A bare "refusal:" names no reason and is rejected.
    if (read.reason.empty())
        return false;
    refusal = std::move(read);
    return true;
}

} // namespace cwslicer
