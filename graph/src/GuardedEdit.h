#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

namespace graph
{

// Runs an edit that may throw and turns what it throws into the editor's result codes,
// with one line on standard output: 2 when memory ran out, 3 for another standard
// exception, 1 for anything else.
template <typename Work>
std::int32_t guardedEdit(Work&& work)
{
    try
    {
        return work();
    }
    catch (const std::bad_alloc& e)
    {
        std::printf("Bad Alloc: %s\n", e.what());
        return 2;
    }
    catch (const std::runtime_error& e)
    {
        std::printf("Runtime Error: %s\n", e.what());
        return 3;
    }
    catch (const std::exception& e)
    {
        std::printf("Unknown Error: %s\n", e.what());
        return 3;
    }
    catch (...)
    {
        std::printf("Unknown Error!\n");
        return 1;
    }
}

} // namespace graph
