#include "back/printer/ComStartPrint.h"

#include "back/TextMgr.h"
#include "back/printer/UploadMatch.h"

#include "Com.h"

#include <QFile>

#include <cstring>

namespace {
constexpr const char* kPrinterFolder = "0:/user/";
constexpr int kUploadMs = 10000;
const TextId kSendFailed{585};

// What the user is told of an upload that failed with a transport code; any other code
// gets kSendFailed.
struct FailureText
{
    int code;
    TextId text;
};
const FailureText kFailureTexts[] = {
    {com::COM_OUT_OF_SPACE, TextId{593}},
    {com::COM_TIMEOUT, TextId{765}},      // the link held, the printer went silent on it
    {com::COM_DISCONNECTED, TextId{766}}, // the printer closed the link or took no new one
    {com::COM_FILE_CHANGED, TextId{804}},
    {com::COM_PRINT_STOPPED, TextId{805}},
    {com::COM_PRINT_UNCHECKED, TextId{806}},
    {com::COM_FILE_LEFT, TextId{826}}, // names the file
};

TextId failureText(int code)
{
    for (const FailureText& f : kFailureTexts)
        if (f.code == code)
            return f.text;
    return kSendFailed;
}
} // namespace

ComStartPrint::ComStartPrint(const QString& file, Progress progress, void* user, Ended ended,
                             Gate gate, const PrintFileDigest& checked)
    : m_file(file), m_progress(progress), m_user(user), m_ended(ended), m_gate(gate), m_checked(checked)
{
}

std::string ComStartPrint::printerPath(const QString& file)
{
    std::string name;
    com::FileHandle::get_filename(QFile::encodeName(file).toStdString(), name);
    return kPrinterFolder + name;
}

QString ComStartPrint::leftFileText(const QString& file)
{
    const std::string name = printerPath(file).substr(std::strlen(kPrinterFolder));
    return TextMgr::ts(failureText(com::COM_FILE_LEFT)).arg(QFile::decodeName(name.c_str()));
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
    UploadMatch match(m_checked);
    m_ret.code = transport->start_print(QFile::encodeName(m_file).toStdString(), kPrinterFolder,
                                        m_progress, m_user, std::string(), kUploadMs, m_gate,
                                        m_checked.known() ? &match : nullptr);
    // An abort asked before the owner heard of the end found this print still running and
    // was passed on; it must not cancel the connection's next upload.
    if (m_ended)
        m_ended(m_user);
    transport->clear_abort();
    if (m_ret.code == com::COM_PRINT_UNCHECKED)
        emit execLeftUnchecked();
    if (m_ret.code == com::COM_FILE_LEFT)
        emit execLeftFile();
    if (m_ret.code == com::COM_CANCELED)
        emit execAborted();
    else if (m_ret.code == com::COM_FILE_LEFT)
        emit execErrored(leftFileText(m_file));
    else if (m_ret.code != com::COM_SUCCESS)
        emit execErrored(TextMgr::ts(failureText(m_ret.code)));
    m_executed = true;
    emit execStoped();
    return &m_ret;
}
