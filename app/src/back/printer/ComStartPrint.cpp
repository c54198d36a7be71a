#include "back/printer/ComStartPrint.h"

#include "back/TextMgr.h"
#include "back/printer/LeftUploads.h"
#include "back/printer/StateWords.h"
#include "back/printer/UploadMatch.h"
#include "utils/ProgramEnd.h"

#include "Com.h"

#include <QFile>
#include <QFileInfo>

#include <cstddef>
#include <cstring>

namespace {
constexpr const char* kPrinterFolder = "0:/user/";
constexpr int kUploadMs = 10000;
const TextId kSendFailed{585};
const TextId kReplaced{834};

// What the user is told of an upload that failed with a transport code; any other code
// gets kSendFailed. Some name the print file; some tell what the printer holds of it; some
// tell, as their second argument, the printer's state that kept an act back.
struct FailureText
{
    int code;
    TextId text;
    bool named;
    bool tellsLeft;
    bool tellsState = false;
    // Where the printer held a print selected, how to clear it follows.
    bool clearsSelection = false;
};
const FailureText kFailureTexts[] = {
    {com::COM_OUT_OF_SPACE, TextId{593}, false, false},
    {com::COM_TIMEOUT, TextId{765}, false, false},      // the link held, the printer went silent on it
    {com::COM_DISCONNECTED, TextId{766}, false, false}, // the printer closed the link or took no new one
    {com::COM_FILE_CHANGED, TextId{804}, false, true},
    {com::COM_FILE_CHANGED_UNSENT, TextId{833}, false, true},
    {com::COM_PRINT_STOPPED, TextId{805}, false, false},
    {com::COM_PRINT_UNCHECKED, TextId{806}, true, false},
    {com::COM_FILE_LEFT, TextId{857}, true, true},
    {com::COM_PRINTER_BUSY, TextId{854}, true, true, true},
    {com::COM_PRINTER_STATE_UNREAD, TextId{855}, true, true},
    {com::COM_PRINTER_CHANGED, TextId{861}, true, false},
    {com::COM_PRINTER_UNKNOWN, TextId{870}, true, false},
    {com::COM_FILE_KEPT, TextId{871}, true, true, true},
    {com::COM_OTHER_FILE, TextId{872}, true, true},
    {ComStartPrint::kStopUnanswered, TextId{832}, true, false},
};

// A printer found not idle right before this try's open: nothing of this try went to it.
const FailureText kUnsentTexts[] = {
    {com::COM_PRINTER_BUSY, TextId{862}, true, false, true, true},
    {com::COM_PRINTER_STATE_UNREAD, TextId{863}, true, false},
};
// The same, found at a restart after an earlier try left part of the file open there: what that
// try left is told after.
const FailureText kRestartTexts[] = {
    {com::COM_PRINTER_BUSY, TextId{874}, true, false, true},
    {com::COM_PRINTER_STATE_UNREAD, TextId{875}, true, false},
};

// What the user is told, after the failure, of what the printer holds under the print's name.
// An emptying is told only where the failure's own text does not tell it.
struct LeftText
{
    com::Com::UploadLeft left;
    TextId text;
};
const LeftText kLeftTexts[] = {
    {com::Com::UploadLeft::Open, TextId{848}},
    {com::Com::UploadLeft::Whole, TextId{846}},
    {com::Com::UploadLeft::Emptied, TextId{847}},
    {com::Com::UploadLeft::InDoubt, TextId{852}},
};

const TextId kLeftUntilBack{945};
const TextId kSelectionCleared{955};

template <std::size_t N>
const FailureText* rowOf(const FailureText (&rows)[N], int code)
{
    for (const FailureText& f : rows)
        if (f.code == code)
            return &f;
    return nullptr;
}

const FailureText* failureRow(int code) { return rowOf(kFailureTexts, code); }

QString filled(const FailureText& row, const QString& file, const QString& why)
{
    const QString text = TextMgr::ts(row.text);
    const QString name = ComStartPrint::printerName(file);
    if (row.tellsState)
        return text.arg(name, why.isEmpty() ? StateWords::phrase(com::PrinterState::unread()) : why);
    return row.named ? text.arg(name) : text;
}
} // namespace

QString ComStartPrint::printerName(const QString& file)
{
    const std::string name = printerPath(file).substr(std::strlen(kPrinterFolder));
    return QFile::decodeName(name.c_str());
}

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

QString ComStartPrint::failureText(int code, const QString& file, const QString& why)
{
    const FailureText* row = failureRow(code);
    return row ? filled(*row, file, why) : TextMgr::ts(kSendFailed);
}

QString ComStartPrint::stateWords(const com::PrinterState& state) { return StateWords::phrase(state); }

// A file the link could not open may have been replaced after its check. A busy printer found
// at the selection holds the file whole (the close answered, nothing left to tell); found before
// this try's open, it holds nothing of this try, and what an earlier try left is told after.
QString ComStartPrint::endText() const
{
    const QString replaced = m_ret.code == com::COM_FILE_FAILURE ? replacedText(m_file) : QString();
    const bool earlierLeft = m_left == com::Com::UploadLeft::Open || m_left == com::Com::UploadLeft::OpenUntilBack;
    const FailureText* unsent = m_left == com::Com::UploadLeft::AsTold ? nullptr
                                : earlierLeft                          ? rowOf(kRestartTexts, m_ret.code)
                                                                       : rowOf(kUnsentTexts, m_ret.code);
    const QString why = stateWords(m_state);
    QString failure = !replaced.isEmpty() ? replaced
                      : unsent            ? filled(*unsent, m_file, why)
                                          : failureText(m_ret.code, m_file, why);
    const FailureText* row = unsent ? unsent : failureRow(m_ret.code);
    if (replaced.isEmpty() && row && row->clearsSelection && m_state.doing() == com::PrinterState::Doing::Selected)
        failure += QLatin1Char(' ') + TextMgr::ts(kSelectionCleared);
    const bool toldEmptied = row && row->tellsLeft;
    if (m_left == com::Com::UploadLeft::Emptied && toldEmptied)
        return failure;
    const QString left = leftText();
    return left.isEmpty() ? failure : failure + QLatin1Char(' ') + left;
}

// What the printer holds under the print's name. A file left open until the next connection
// stays open once the program ends: no connection of this run will close it; nor will any
// connection close it on a printer that cannot be known again.
QString ComStartPrint::leftText() const
{
    using Left = com::Com::UploadLeft;
    if (m_left == Left::OpenUntilBack && m_printerUnknown)
        return TextMgr::ts(TextId{858}).arg(printerName(m_file));
    const bool ending = ProgramEnd::begun() || com::Com::program_ending();
    const bool untilBack = !ending && !m_printerUnknown;
    // A whole file the user turned down is closed and emptied, not closed only.
    if ((m_left == Left::OpenUntilBack || m_left == Left::WholeUntilBack) && untilBack) {
        const LeftUploads::Went went = m_left == Left::OpenUntilBack ? LeftUploads::Went::Part
                                       : m_declined                  ? LeftUploads::Went::WholeDeclined
                                                                     : LeftUploads::Went::Whole;
        return LeftUploads::told(kLeftUntilBack, went, printerName(m_file), LeftUploads::settling(went));
    }
    Left left = m_left;
    if (left == Left::OpenUntilBack && !untilBack)
        left = Left::Open;
    if (left == Left::WholeUntilBack && !untilBack)
        left = Left::Whole;
    for (const LeftText& row : kLeftTexts)
        if (row.left == left)
            return TextMgr::ts(row.text).arg(printerName(m_file));
    return QString();
}

bool ComStartPrint::leftInDoubt() const
{
    using Left = com::Com::UploadLeft;
    return m_left == Left::Open || m_left == Left::OpenUntilBack || m_left == Left::InDoubt ||
           m_left == Left::Whole || m_left == Left::WholeUntilBack;
}

QString ComStartPrint::replacedText(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists() || info.isFile())
        return QString();
    return TextMgr::ts(kReplaced).arg(info.fileName());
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
    m_left = transport->upload_left();
    m_state = transport->gate_state();
    m_declined = transport->start_declined();
    // An abort asked before the owner heard of the end found this print still running and
    // was passed on; it must not cancel the connection's next upload.
    if (m_ended)
        m_ended(m_user);
    transport->clear_abort();
    if (m_ret.code == com::COM_PRINT_UNCHECKED)
        emit execLeftUnchecked();
    if (m_ret.code == com::COM_FILE_LEFT || m_ret.code == com::COM_FILE_KEPT)
        emit execLeftFile(m_ret.code, m_ret.code == com::COM_FILE_KEPT ? stateWords(m_state) : QString());
    // The reading after the close (the selection's, or the emptying's), or a restart's before its
    // open, found a print of this very name where this try wrote to it: it began while the file
    // was being written. A printer that printed it before anything of this try went out prints
    // its own file.
    const bool kept = m_ret.code == com::COM_PRINTER_BUSY || m_ret.code == com::COM_FILE_KEPT;
    if (kept && m_left != com::Com::UploadLeft::Untouched && m_state.runs(printerPath(m_file)))
        emit execRaced();
    if (leftInDoubt())
        emit execLeftOpen(leftText());
    if (m_left == com::Com::UploadLeft::Emptied)
        emit execEmptied();
    if (m_ret.code == com::COM_CANCELED)
        emit execAborted();
    else if (m_ret.code != com::COM_SUCCESS)
        emit execErrored(endText());
    m_executed = true;
    emit execStoped();
    return &m_ret;
}
