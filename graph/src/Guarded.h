#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

namespace graph
{

// Runs work that may throw and turns what it throws into the document layer's result
// codes, with one line on standard output: 2 when memory ran out, 3 for another standard
// exception (a run-time error, or any other one under `otherLabel`), 1 for anything else.
template <typename Work>
int guarded(Work&& work, const char* otherLabel = "Exception")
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
        std::printf("%s: %s\n", otherLabel, e.what());
        return 3;
    }
    catch (...)
    {
        std::printf("Unknown Error!\n");
        return 1;
    }
}

} // namespace graph
