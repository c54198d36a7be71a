// The slicer engine: slices the models named on the command line into the printer's G-code
// or x3g. Progress goes to standard output; a failure exits non-zero with one line on
// standard error naming the cause, after the refusal line for a front end where it has one.
#include "ProgressReporter.h"
#include "SliceError.h"
#include "SliceJob.h"
#include "SliceRequest.h"
#include "TempFolder.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace
{

void writeLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::fprintf(stderr, "%s\n", text.c_str());
}

int fail(const std::string& text)
{
    writeLine(text);
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // The slicing backend the engine starts takes its temporary folder from TMPDIR as well.
    cwmesh::TempFolder::settle();
    try
    {
        const cwslicer::SliceRequest request = cwslicer::parseCommandLine(argc, argv);
        cwslicer::ProgressReporter progress;
        cwslicer::SliceJob(request, progress).run();
        return 0;
    }
    catch (const std::bad_alloc&)
    {
        return fail("out of memory");
    }
    catch (const cwslicer::SliceError& e)
    {
        if (!e.refusal().reason.empty())
            writeLine(cwslicer::refusalLine(e.refusal()));
        return fail(e.what());
    }
    catch (const std::exception& e)
    {
        return fail(e.what());
    }
    catch (...)
    {
        return fail("unknown error");
    }
}
