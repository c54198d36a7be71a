#pragma once

#include "Com.h"

namespace comsim
{
// A plain transport over a connected descriptor (socket or terminal): the line protocol
// without any transport's own framing; the upload sends the file's bytes unframed.
class FdCom : public com::Com
{
public:
    FdCom(int fd, const std::string& logFolder = ".", bool logOn = false);
    ~FdCom() override;

    int connect(int timeout, bool control, bool identityCheck) override;
    int disconnect() override;
    int get_com_stat() override;
    int com_write(const char* data, int length, int& written, int timeout) override;
    int com_readline(char* dst, int capacity, int& length, int timeout) override;
    int com_send_file(const std::string& localPath, const std::string& printerName,
                      com::progress_fn progress, void* user, int topPercent,
                      const std::string& checksum, int timeout) override;
    int com_read(char* buffer, int size, int& received, int timeout) override;
    // Discards everything until the line has been silent for `timeout`.
    int com_clear_buffer(int timeout) override;

    int fd() const { return m_fd; }

private:
    int wait(short events, int timeout);
    int com_read(char* buffer, int size, int& received, int timeout, bool forever);
    int m_fd;
};

} // namespace comsim
