#pragma once

#include <stdexcept>
#include <string>

namespace cwslicer
{

// Every failure of a slicing run: its text becomes the one line on standard error.
class SliceError : public std::runtime_error
{
public:
    explicit SliceError(const std::string& text) : std::runtime_error(text) {}
};

} // namespace cwslicer
