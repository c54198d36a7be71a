/*
 * Declares the USB form of a printer link: it is built from a serial number, an id pair or both,
 * then connected, used for lines or a file, and disconnected. The private helpers share one handle
 * and its endpoint addresses, so an object serves one printer at a time.
 */
#pragma once

#include "Com.h"
#include "usb_io.h"

#include <cstdint>
#include <string>

namespace com
{
// The line protocol over USB bulk transfers, with uploads on their own endpoint.
class ComUsb : public Com
{
public:
    ComUsb(const char* serial, const std::string& logFolder, bool logOn);
    ComUsb(uint16_t vid, uint16_t pid, const std::string& logFolder, bool logOn);
    ComUsb(const char* serial, uint16_t vid, uint16_t pid, const std::string& logFolder,
           bool logOn);
    ~ComUsb() override;

    // The identityCheck argument has no effect over USB.
    int connect(int timeout, bool control, bool identityCheck) override;
    int disconnect() override;
    int get_com_stat() override;
    int com_write(const char* data, int length, int& written, int timeout) override;
    int com_readline(char* dst, int capacity, int& length, int timeout) override;
    int com_send_file(const std::string& localPath, const std::string& printerName,
                      progress_fn progress, void* user, int topPercent,
                      const std::string& checksum, int timeout) override;
    int com_read(char* buffer, int size, int& received, int timeout) override;
    int com_clear_buffer(int timeout) override;

private:
    void init_library();
    int open_by_serial();
    int open_by_ids();
    int take_control(int timeout);
    int transfer(uint8_t endpoint, unsigned char* data, int length, int& done, int timeout);
    int map_error(int rc, const char* op, uint8_t endpoint, bool overflowIsOther = false);
    int expect_line(const char* want, int timeout);
    int send_data(const char* piece, int length, int timeout);

    usb_io& m_io;
    // Made by init_library() and given back in the destructor.
    usb_io::context m_ctx = nullptr;
    // Null while no printer is open, which transfer() and disconnect() check first.
    usb_io::handle m_handle = nullptr;
    std::string m_serial;
    // Endpoint addresses for replies, commands and file data, 0 while no printer is open.
    uint8_t m_epIn = 0;
    uint8_t m_epOut = 0;
    uint8_t m_epData = 0;
    // An id of 0 means it was not given.
    uint16_t m_vid = 0;
    uint16_t m_pid = 0;
};

} // namespace com
