#pragma once

#include <functional>
#include <string>

namespace cwslicer
{

// The front end stops a run by killing the engine, which then cannot remove its files. Each
// run therefore names its work folder and its partial output after its process id, and later
// runs remove what engines that no longer run left behind.

// The process id a name of ours carries, or 0 for a name that is not ours.
using OwnerOfName = std::function<long(const std::string& name)>;

// Removes, with everything in them, the entries of folder that are of this user, are folders
// (or regular files when folders is false), carry an owner by ownerOf and whose owner has
// ended. A process id in use again keeps its entry: a live process is never robbed.
void removeLeftovers(const std::string& folder, bool folders, const OwnerOfName& ownerOf);

// The decimal process id at text[at..), which must be followed by terminator (by the end of the
// text when terminator is empty); 0 otherwise.
long pidAt(const std::string& text, std::size_t at, const std::string& terminator);

} // namespace cwslicer
