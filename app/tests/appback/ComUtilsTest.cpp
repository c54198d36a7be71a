// The catalogue's printers on USB and the network, board clearing over a serial port and
// firmware over USB, against the simulated printer.
#include "PrinterTestSupport.h"

#include "back/ComUtils.h"
#include "settings/PathMgr.h"

#include "DiscoveryFront.h"
#include "PtyFront.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using comsim::UsbFake;

namespace {

// Calls the ComUtils singleton for device listing, board clearing and firmware updates, and checks
// both its return codes and what the simulated devices recorded. The listing tests mix catalogue
// machines with others to show the filter. The firmware tests write a small image to disk, send it
// to a printer plugged into the simulated USB bus, and then read the stored file and received
// lines back from that printer. A ScopedCom comes first in the tests that use devices, since the
// bus and discovery settings are reached through it.
const uint16_t VID = com::printer_vendor_id;
const uint16_t KIV = 0x7F09;
const uint16_t KIV2 = 0x7F06;

ComUtils& utils()
{
    testApp();
    return *Singleton<ComUtils>::instance();
}

// Searching backwards from position 0 can match only at the start, so this is a starts-with test:
// "~M28" matches "~M28 43 ..." but not a line that holds it further on.
bool received(const comsim::Printer& printer, const std::string& prefix)
{
    for (const std::string& line : printer.received())
        if (line.rfind(prefix, 0) == 0)
            return true;
    return false;
}

struct Progress
{
    std::vector<int> percents;
    // Static so that it can be passed as a plain function pointer. The user argument must point to
    // a Progress that lives until the update returns.
    static void record(int percent, float, void* user)
    {
        static_cast<Progress*>(user)->percents.push_back(percent);
    }
};

// A firmware image whose MD5 digest is well known.
struct Image
{
    // Must stay declared before path, whose initialiser uses it. The folder is removed with the
    // Image, so the Image has to outlive the update that reads the file.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("firmware.bin"));
    static std::string bytes() { return "The quick brown fox jumps over the lazy dog"; }
    static std::string md5() { return "9e107d9d372bb6826bd81d3542a419d6"; }
    Image()
    {
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes().data(), qint64(bytes().size()));
    }
};

} // namespace

TEST(ComUtils, CatalogueProductIds)
{
    const struct {
        int pid;
        bool valid;
    } cases[] = {{KIV, true}, {KIV2, true}, {0x7F33, false}, {0, false}, {-1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(utils().isValidPid(c.pid), c.valid) << c.pid;
    // The older models' firmware rows belong to no machine of this edition.
    ASSERT_EQ(ComUtils::firmwareTargets().size(), 12u);
    // Firmware rows and catalogue machines share no product id, which is why an update for a
    // catalogue machine is refused further down.
    for (const ComUtils::FirmwareTarget& row : ComUtils::firmwareTargets())
        EXPECT_FALSE(utils().isValidPid(row.pid)) << row.pid;
}

TEST(ComUtils, NetworkListKeepsCatalogueMachines)
{
    ScopedCom env;
    comsim::Printer kiv(comsim::Model::OskaruIII), kiv2, stranger;
    comsim::DiscoveryFront a(kiv, 8899);
    comsim::DiscoveryFront b(kiv2, 8898, a.port());
    comsim::DiscoveryFront c(stranger, 8897, a.port());
    c.set_product_id(0x1234);
    env.discoverOnLoopback(a.port());

    // Starts with four blank entries: if the listing added to them instead of replacing them, the
    // set below would hold one element too many.
    std::vector<com::wifi_dev> devs(4);
    utils().listDev(devs);
    std::set<std::pair<std::string, int>> found;
    for (const com::wifi_dev& d : devs)
        found.insert({d.ip, d.pid});
    EXPECT_EQ(found, (std::set<std::pair<std::string, int>>{{a.address(), KIV}, {b.address(), KIV2}}));
}

TEST(ComUtils, UsbListKeepsCatalogueMachinesInOrder)
{
    ScopedCom env;
    comsim::Printer p1, p2, p3;
    env.plugKnown(p1, VID, 0x7F33, "NO-MACHINE");  // the device table knows it, no machine has it
    env.plugKnown(p2, VID, KIV2, "KV2-1");
    env.plugKnown(p3, VID, KIV, "KV-1");
    std::vector<com::usb_dev> devs(3);
    utils().listDev(devs);
    ASSERT_EQ(devs.size(), 2u);
    EXPECT_STREQ(devs[0].serial_number, "KV2-1");
    EXPECT_STREQ(devs[1].serial_number, "KV-1");

    // A failed listing leaves nothing behind.
    env.bus.fail_init(true);
    // The vector still holds the two printers of the listing before, so an empty result shows that
    // a failure clears it.
    utils().listDev(devs);
    EXPECT_TRUE(devs.empty());
}

TEST(ComUtils, SerialListIsHandedThrough)
{
    ScopedCom env;
    QTemporaryDir dev;
    // A link named like a serial device, in a folder of its own, lets the listing find exactly one
    // port whatever the host has plugged in.
    ASSERT_EQ(symlink("/dev/null", QFile::encodeName(dev.filePath("ttyACM0")).constData()), 0);
    com::com_env().serial.folder = QFile::encodeName(dev.path()).toStdString();
    std::vector<com::serial_dev> devs;
    utils().listDev(devs);
    ASSERT_EQ(devs.size(), 1u);
    EXPECT_EQ(QString::fromUtf8(devs[0].path), dev.filePath("ttyACM0"));
}

TEST(ComUtils, ClearFirmwareParameters)
{
    ScopedCom env;
    comsim::Printer printer;
    {
        comsim::PtyFront board(printer);
        board.set_board_mode(true);
        EXPECT_EQ(utils().clearFirmwareParameters(QString::fromStdString(board.slave_path())), 0);
        // Clearing leaves all 512 bytes of the board's memory at 0xFF.
        EXPECT_EQ(board.board_memory(), std::vector<uint8_t>(512, 0xFF));
    }
    {
        comsim::PtyFront board(printer);
        board.set_board_mode(true);
        board.arm_board({comsim::BoardFault::FailStatus, 4, 0x07});
        EXPECT_EQ(utils().clearFirmwareParameters(QString::fromStdString(board.slave_path())), 1);
    }
    {
        // A name past the port field would open a truncated path: refused unopened.
        comsim::PtyFront board(printer);
        board.set_board_mode(true);
        QTemporaryDir dir;
        const QString link = dir.filePath(QString(140, QLatin1Char('p')));
        // The link leads to a working board, so the length of its name is what makes the call
        // fail, and the empty request list shows that nothing was sent.
        ASSERT_EQ(symlink(board.slave_path().c_str(), QFile::encodeName(link).constData()), 0);
        EXPECT_EQ(utils().clearFirmwareParameters(link), 1);
        EXPECT_TRUE(board.board_requests().empty());
    }
    EXPECT_EQ(utils().clearFirmwareParameters(QStringLiteral("/dev/ttyACM-missing")), 1);
    EXPECT_EQ(utils().clearFirmwareParameters(QString()), 1);
}

TEST(ComUtils, FirmwareForThisEditionsMachineIsNotSent)
{
    ScopedCom env;
    Image image;
    comsim::Printer printer;
    env.plugKnown(printer, VID, KIV2, "KV2-1");
    Progress progress;
    // The printer is plugged in and found, but its id has no firmware row: the call fails after
    // the greeting and before any file is opened on the printer.
    EXPECT_EQ(utils().updateFirmware(image.path, KIV2, &Progress::record, &progress), 1);
    EXPECT_TRUE(received(printer, "~M601"));  // connected first
    EXPECT_FALSE(received(printer, "~M28"));
    EXPECT_EQ(printer.file_count(), 0u);
    // The refusal must also close the link it had opened.
    EXPECT_EQ(env.bus.open_handles(), 0);

    // A missing file is found only after connecting.
    printer.clear_received();
    EXPECT_EQ(utils().updateFirmware(image.dir.filePath(QStringLiteral("none.bin")),
                                     ComUtils::firmwareTargets()[1].pid, nullptr, nullptr), 1);
    EXPECT_FALSE(received(printer, "~M28"));
    // No printer at all.
    EXPECT_EQ(utils().updateFirmware(image.path, ComUtils::firmwareTargets()[1].pid, nullptr,
                                     nullptr), 1);
}

TEST(ComUtils, FirmwareGoesToEachTarget)
{
    // In the order of the rows of firmwareTargets(), since the loop pairs the two by index; a row
    // moved there must move here too.
    const char* const targets[] = {
        "0:/sys/quiller.bin",  "0:/sys/sobrak.bin",     "0:/sys/halvern.bin",
        "0:/sys/halvern2.bin", "0:/sys/ubrecht.bin",    "0:/sys/ubrecht2.bin",
        "0:/sys/sobrakPlus.bin", "0:/sys/halvern2s.bin", "0:/sys/quillerx.bin",
        "1:/sys/mirellep.bin", "0:/sys/mirellem.bin",   "0:/sys/sobrakFjelmar.bin",
    };
    Image image;
    for (std::size_t row = 0; row < 12; ++row)
    {
        SCOPED_TRACE(targets[row]);
        // A new environment and printer for each row, so a file stored by an earlier row cannot
        // satisfy this one.
        ScopedCom env;
        comsim::Printer printer;
        const int pid = ComUtils::firmwareTargets()[row].pid;
        env.plugKnown(printer, VID, static_cast<uint16_t>(pid), "OLD-1");
        Progress progress;
        ASSERT_EQ(utils().updateFirmware(image.path, pid, &Progress::record, &progress), 0);
        EXPECT_EQ(printer.file(targets[row]), Image::bytes());
        const std::vector<std::string> lines = printer.received();
        const auto has = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        // 43 is the length in bytes of Image::bytes(); it changes with the text, as does the
        // digest sent with M29.
        EXPECT_TRUE(has("~M28 43 " + std::string(targets[row]) + "\r\n"));
        EXPECT_TRUE(has("~M29 " + Image::md5() + "\r\n"));
        EXPECT_TRUE(has("~M600\r\n"));
        // Calling back() on an empty vector is undefined, so the test stops here if no progress
        // was reported.
        ASSERT_FALSE(progress.percents.empty());
        EXPECT_EQ(progress.percents.back(), 100);
    }
}

TEST(ComUtils, FirmwareFailures)
{
    ScopedCom env;
    Image image;
    comsim::Printer printer;
    const int pid = ComUtils::firmwareTargets()[2].pid;
    env.plugKnown(printer, VID, static_cast<uint16_t>(pid), "OLD-1");
    // The image needs 43 bytes and only 10 fit, so the update ends with 16, a code apart from the
    // general 1.
    printer.set_capacity(10);
    EXPECT_EQ(utils().updateFirmware(image.path, pid, nullptr, nullptr), 16);
    // Cut to 16 bits this id would equal that of the plugged printer. The result 1, not the 16 of
    // the full printer, shows that it is not taken for it.
    EXPECT_EQ(utils().updateFirmware(image.path, 0x10000 + pid, nullptr, nullptr), 1);
    EXPECT_EQ(utils().updateFirmware(image.path, 0, nullptr, nullptr), 1);
}

TEST(ComUtils, FirstRowTriesTheOlderVendorFirst)
{
    ScopedCom env;
    Image image;
    const int pid = ComUtils::firmwareTargets()[0].pid;
    comsim::Printer older, current;
    // Both printers have the same product id and differ in vendor. The newer one is plugged first,
    // so being first on the bus is not what gets the older one chosen.
    env.plugKnown(current, VID, static_cast<uint16_t>(pid), "NEW-1");
    env.plugKnown(older, ComUtils::s_olderVendorId, static_cast<uint16_t>(pid), "OLD-1");
    EXPECT_EQ(utils().updateFirmware(image.path, pid, nullptr, nullptr), 0);
    EXPECT_EQ(older.file("0:/sys/quiller.bin"), Image::bytes());
    // The update stops at the first printer it serves; the other gets no file.
    EXPECT_EQ(current.file_count(), 0u);
}
