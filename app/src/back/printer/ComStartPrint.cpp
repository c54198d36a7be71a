#include "back/printer/ComStartPrint.h"

#include "back/TextMgr.h"

#include "Com.h"

#include <QFile>

namespace {
constexpr const char* kPrinterFolder = "0:/user/";
constexpr int kUploadMs = 10000;
const TextId kOutOfSpace{593};
const TextId kSendFailed{585};
} // namespace

ComStartPrint::ComStartPrint(const QString& file, Progress progress, void* user, Ended ended)
    : m_file(file), m_progress(progress), m_user(user), m_ended(ended)
{
}

ComStartPrint::~ComStartPrint()
{
    if (m_executed)
        return;
    emit execErrored(TextMgr::ts(kSendFailed));
    emit execStoped();
}

ComRet* ComStartPrint::exec(com::Com* transport)
{
    emit execStarted();
    m_ret.code = transport->start_print(QFile::encodeName(m_file).toStdString(), kPrinterFolder,
                                        m_progress, m_user, std::string(), kUploadMs);
    // An abort asked before the owner heard of the end found this print still running and
    // was passed on; it must not cancel the connection's next upload.
    if (m_ended)
        m_ended(m_user);
    transport->clear_abort();
    if (m_ret.code == com::COM_OUT_OF_SPACE)
        emit execErrored(TextMgr::ts(kOutOfSpace));
    else if (m_ret.code == com::COM_CANCELED)
        emit execAborted();
    else if (m_ret.code != com::COM_SUCCESS)
        emit execErrored(TextMgr::ts(kSendFailed));
    m_executed = true;
    emit execStoped();
    return &m_ret;
}
