#pragma once

#include "Com.h"

#include <string>
#include <termios.h>

namespace com
{
// The line protocol and the configuration-memory frames over a serial device (a printer
// board attached as a USB modem). No uploads.
class ComSerial : public Com
{
public:
    ComSerial(const std::string& path, const std::string& logFolder, bool logOn);
    ~ComSerial() override;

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
    int configure();
    int wait_readable(int timeout, const char* op, const char* failText);
    int fail_connect(int code);

    int m_fd = -1;
    termios m_settings{};
    termios m_settingsRead{};
    std::string m_path;
};

} // namespace com
