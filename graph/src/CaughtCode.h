#pragma once

#include <cstdio>
#include <new>
#include <stdexcept>

namespace graph
{

// Runs work that may throw at the edge of a layer and turns what it throws into the layer's
// result codes, printing one line for each: 2 for an allocation failure, 3 for a runtime error
// or another standard exception (that line starts with otherLabel), 1 for anything else.
template <class Work>
int caughtCode(Work&& work, const char* otherLabel)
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
