#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A harness feeds one input to one reader. Built as a fuzzer (CW_FUZZ_LIBFUZZER), its body is
// the libFuzzer entry point; built normally, it joins a table that the replay test walks.
namespace cwfuzz
{

using Target = int (*)(const std::uint8_t* data, std::size_t size);

bool registerTarget(const char* name, Target target);
// Null when no harness has this name.
Target findTarget(const std::string& name);
std::vector<std::string> targetNames();

// A folder of this process's own, made on first use.
const std::string& workDir();
// Writes the input to workDir()/<name> and returns that path; every input reuses the name.
std::string writeInput(const std::uint8_t* data, std::size_t size, const std::string& name);

} // namespace cwfuzz

#ifdef CW_FUZZ_LIBFUZZER
#define CW_FUZZ_TARGET(name)                                                                                    \
    static int cwFuzzOne(const std::uint8_t* data, std::size_t size);                                          \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)                          \
    {                                                                                                          \
        return cwFuzzOne(data, size);                                                                          \
    }                                                                                                          \
    static int cwFuzzOne(const std::uint8_t* data, std::size_t size)
#else
#define CW_FUZZ_TARGET(name)                                                                                    \
    static int cwFuzz_##name(const std::uint8_t* data, std::size_t size);                                      \
    [[maybe_unused]] static const bool cwFuzzRegistered_##name = cwfuzz::registerTarget(#name, cwFuzz_##name); \
    static int cwFuzz_##name(const std::uint8_t* data, std::size_t size)
#endif
