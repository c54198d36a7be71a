#ifndef CWSLICER_VIRTUAL_FILE_H
#define CWSLICER_VIRTUAL_FILE_H

#include "config/IVirtualFile.h"

#include <memory>

namespace cwslicer {

class CWStreamBuf;

// Base of concrete files: owns the stream buffer bound to this file.
class VirtualFile : public IVirtualFile {
public:
    VirtualFile();
    ~VirtualFile() override;
    VirtualFile(const VirtualFile&) = delete;
    VirtualFile& operator=(const VirtualFile&) = delete;

    std::streambuf* rdbuf() const override;

private:
    std::unique_ptr<CWStreamBuf> m_streamBuf;
};

} // namespace cwslicer

#endif
