#pragma once

#include "config/Refusal.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace cwslicer
{

// Every failure of a slicing run: its text becomes the one line on standard error. A refusal
// that a front end tells in its own words carries its reason key and files too.
class SliceError : public std::runtime_error
{
public:
    explicit SliceError(const std::string& text) : std::runtime_error(text) {}
    SliceError(const std::string& text, Refusal refusal) : std::runtime_error(text), m_refusal(std::move(refusal)) {}

    // Empty reason: none that a front end tells in its own words.
    const Refusal& refusal() const { return m_refusal; }

private:
    Refusal m_refusal;
};

} // namespace cwslicer
