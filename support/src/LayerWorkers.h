#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace support
{

// Runs work(i) for every i in [0, n) on a few threads; for layer stages in which each
// layer depends only on its inputs. progress(done) runs on the calling thread only, with a
// count that never decreases and ends at n. The first exception of any work item stops
// the others from taking new items and is rethrown here once all threads have ended.
template <typename Work, typename Progress> void forEachLayer(std::size_t n, Work work, Progress progress)
{
    constexpr std::size_t kMaxThreads = 8;
    const std::size_t hardware = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    // A handful of layers is not worth starting threads for.
    const std::size_t threads = std::min({kMaxThreads, hardware, n / 16 + 1});
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorLock;

    const auto run = [&](bool caller)
    {
        std::size_t reported = 0;
        while (!failed)
        {
            const std::size_t i = next++;
            if (i >= n)
                break;
            try
            {
                work(i);
            }
            catch (...)
            {
                std::lock_guard<std::mutex> lock(errorLock);
                if (!error)
                    error = std::current_exception();
                failed = true;
                break;
            }
            const std::size_t now = ++done;
            if (caller && now > reported)
            {
                reported = now;
                progress(now);
            }
        }
    };

    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t)
    {
        try
        {
            helpers.emplace_back(run, false);
        }
        catch (const std::system_error&)
        {
            break; // fewer helpers; the calling thread still does all that is left
        }
    }
    run(true);
    for (std::thread& t : helpers)
        t.join();
    if (error)
        std::rethrow_exception(error);
    progress(n);
}

} // namespace support
