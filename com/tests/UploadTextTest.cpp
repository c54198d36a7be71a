// The text part of uploads, starting prints and firmware updates.
#include "ComTestSupport.h"

using namespace com;
using namespace comtest;
using comsim::FaultKind;

namespace
{
const int T = 2000;

struct Calls
{
    std::vector<int> percents;
    Com* cancel = nullptr;
    static void record(int percent, float, void* user)
    {
        auto* self = static_cast<Calls*>(user);
        self->percents.push_back(percent);
        if (self->cancel)
            self->cancel->abort_start_print();
    }
};

std::string print_file(std::size_t size)
{
    std::string bytes = "xgcode 1.0\n";
    for (std::size_t i = 0; bytes.size() < size; ++i)
        bytes += "G1 X" + std::to_string(i % 200) + " Y" + std::to_string(i % 150) + "\n";
    bytes.resize(size);
    return bytes;
}
} // namespace

TEST(StartPrint, UploadsSelectsAndPrints)
{
    ScopedEnv env;
    Connected link;
    TempDir dir;
    const std::string bytes = print_file(20000);
    const std::string path = dir.file("part.gx", bytes);
    Calls calls;
    ASSERT_EQ(link.com->start_print(path, "0:/user/", Calls::record, &calls, "", T), COM_SUCCESS);
    EXPECT_EQ(link.printer.file("0:/user/part.gx"), bytes);
    const auto lines = link.take_lines();
    EXPECT_EQ(lines, std::vector<std::string>(
                         {"~M28 20000 0:/user/part.gx\r\n", "~M29\r\n", "~M23 0:/user/part.gx\r\n"}));
    ASSERT_FALSE(calls.percents.empty());
    EXPECT_EQ(calls.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(calls.percents.begin(), calls.percents.end()));
    EXPECT_EQ(link.printer.machine_status(), "BUILDING_FROM_SD");
}

TEST(StartPrint, OutcomesAndFailures)
{
    ScopedEnv env(50);
    Connected link;
    TempDir dir;
    const std::string path = dir.file("part.gx", print_file(5000));

    // Not enough room on the printer.
    link.printer.set_capacity(1000);
    EXPECT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), COM_OUT_OF_SPACE);
    link.printer.set_capacity(1 << 20);
    link.printer.arm({FaultKind::OutOfSpace, "M28"});
    EXPECT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), COM_OUT_OF_SPACE);
    EXPECT_EQ(link.printer.file_count(), 0u);

    // Cancelled during the upload: the printer closes the file and nothing is selected.
    link.take_lines();
    Calls calls;
    calls.cancel = link.com.get();
    EXPECT_EQ(link.com->start_print(path, "0:/user/", Calls::record, &calls, "", T), COM_CANCELED);
    for (const std::string& line : link.take_lines())
        EXPECT_NE(line.rfind("~M23", 0), 0u) << line;

    // A cancel left over from before does not stop the next upload.
    link.com->abort_start_print();
    EXPECT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), COM_SUCCESS);

    EXPECT_EQ(link.com->start_print(dir.path + "/missing.gx", "0:/user/", nullptr, nullptr, "", T),
              COM_FILE_FAILURE);
    link.printer.arm({FaultKind::WrongCmd, "M23"});
    EXPECT_EQ(link.com->start_print(path, "0:/user/", nullptr, nullptr, "", T), COM_EXECUTE_FAILURE);
    EXPECT_EQ(link.com->homing(true, false, false, T), COM_SUCCESS);
}

TEST(StartPrint, EmptyFileAndChecksum)
{
    ScopedEnv env;
    Connected link;
    TempDir dir;
    const std::string path = dir.file("empty.gx", "");
    Calls calls;
    ASSERT_EQ(link.com->start_print(path, "0:/user/", Calls::record, &calls, "abc123", T), 0);
    EXPECT_EQ(link.take_lines(),
              std::vector<std::string>({"~M28 0 0:/user/empty.gx\r\n", "~M29 abc123\r\n",
                                        "~M23 0:/user/empty.gx\r\n"}));
    EXPECT_EQ(link.printer.file("0:/user/empty.gx"), std::string());
    EXPECT_EQ(calls.percents, std::vector<int>{100});
}

TEST(UpdateFirmware, SendsImageThenInstalls)
{
    ScopedEnv env;
    Connected link;
    TempDir dir;
    const std::string image(7000, '\x5A');
    const std::string path = dir.file("fw.bin", image);
    Calls calls;
    ASSERT_EQ(link.com->update_firmware(path, "0:/sys/fw.bin", Calls::record, &calls, "", T), 0);
    EXPECT_EQ(link.printer.file("0:/sys/fw.bin"), image);
    EXPECT_EQ(link.take_lines().back(), "~M600\r\n");
    EXPECT_EQ(calls.percents.back(), 100);
}
