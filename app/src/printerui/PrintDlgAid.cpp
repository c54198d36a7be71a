#include "printerui/PrintDlgAid.h"

#include "back/GraphMgr.h"
#include "back/PrintFileLimits.h"
#include "back/PrintFileMachineMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "back/printer/ComStartPrint.h"
#include "back/printer/MultiComMgr.h"
#include "back/printer/StateWords.h"
#include "printerui/ComNameValidator.h"
#include "printerui/CtrlMachine.h"
#include "widgets/MainWndAid.h"
#include "widgets/PlainText.h"

#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressDialog>

TaskStartPrint PrintDlgAid::s_taskPrint;

namespace {

const TextId kInformation{14};
const TextId kWarning{37};
const TextId kNameTooLong{582};
const TextId kTaskRunning{592};
const TextId kNoPrinterCommands{755};
const TextId kOtherMachine{773};
const TextId kBeyondLimits{782};
const TextId kAlsoBeyond{783};
const TextId kCommandInName{795};
const TextId kLineFeed{796};
const TextId kCarriageReturn{797};
const TextId kControlChar{798};
const TextId kReading{799};
const TextId kOtherMachineSaid{807};
const TextId kSendAnyway{808};
const TextId kNotChecked{809};
const TextId kOutOfRange{534};
const TextId kGoesBeyond{864};
const TextId kPreviewSpan{868};
const TextId kMadeForOther{917};
const TextId kNotReady{953};
const int kReady = 0;
// A box wraps its text only where a line may break: a name without one for longer than this
// is given places to break, else it would make the box wider than the screen.
const int kUnbrokenChars = 40;

QWidget* mainWnd()
{
    return Singleton<MainWndAid>::instance()->m_mainWnd;
}

// True, the user told, while a task runs.
bool refusedWhileBusy()
{
    if (!Singleton<TaskMgr>::instance()->isBusy())
        return false;
    PlainText::information(mainWnd(), TextMgr::ts(kInformation), TextMgr::ts(kTaskRunning), QMessageBox::Ok);
    return true;
}

// The file's name as a box shows it: whole, with a zero-width break after every kUnbrokenChars
// characters of a run that has none.
QString shownName(const QString& name)
{
    QString shown;
    int run = 0;
    for (const QChar c : name) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kUnbrokenChars) {
            shown += QChar(0x200B);
            run = 1;
        }
        shown += c;
    }
    return shown;
}

// The name of the machine a printer reported; its type as the printer gave it where the
// catalogue lacks the machine.
QString printerMachineName(const ComInfo& info)
{
    const DatMachine machine = ctrlMachine(info.machineId);
    return machine.id == info.machineId ? machine.name : info.type;
}

// The characters of a name the printer would read as more than a name, as the user is told them.
QString namedChars(const QList<QChar>& chars)
{
    QStringList names;
    for (QChar c : chars) {
        if (c.isPrint())
            names << QStringLiteral("\"%1\"").arg(c);
        else if (c == QLatin1Char('\n'))
            names << TextMgr::ts(kLineFeed);
        else if (c == QLatin1Char('\r'))
            names << TextMgr::ts(kCarriageReturn);
        else
            names << TextMgr::ts(kControlChar).arg(QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper());
    }
    return names.join(QStringLiteral(", "));
}

// True, the user told, when the printer would take part of the file's name as a command: the
// name goes out in the upload's command lines.
bool refusedName(const QString& name)
{
    const QList<QChar> chars = _ComNameValidator::commandChars(name);
    if (chars.isEmpty())
        return false;
    PlainText::warning(mainWnd(), TextMgr::ts(kWarning),
                       TextMgr::ts(kCommandInName).arg(shownName(name), namedChars(chars)), QMessageBox::Ok);
    return true;
}

// The limits `filePath` goes beyond, read to its end, and what it held then in `read`; a reading
// that takes longer than about a second shows its progress and may be cancelled: nothing then.
std::optional<PrintFileLimits::Found> readBeyond(const QString& filePath, const DatMachine& machine,
                                                 bool withMotors, PrintFileDigest& read)
{
    // Made with the toolkit's own Cancel button.
    QProgressDialog progress(mainWnd());
    PlainText::set(*progress.findChild<QLabel*>(), TextMgr::ts(kReading).arg(shownName(QFileInfo(filePath).fileName())));
    progress.setRange(0, 1000);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(PrintDlgAid::kProgressAfterMs);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);
    return PrintFileLimits::beyond(filePath, machine, withMotors, [&progress](qint64 read, qint64 total) {
        progress.setValue(total > 0 ? int(std::min<qint64>(1000, read * 1000 / total)) : 0);
        return !progress.wasCanceled();
    }, &read);
}

// The question about `found` for a file `name` going to a printer of `machine`, which it may
// have been made for another machine than (`otherMachine`, the statement of it, or empty): each
// thing to ask about is told before the one "Send it anyway?" at the end. Empty when there is
// nothing to ask.
QString questionText(const QString& name, const QString& machine, const PrintFileLimits::Found& found,
                     const QString& otherMachine)
{
    const QString list = found.beyond.join(QLatin1Char('\n'));
    if (otherMachine.isEmpty() && found.unread.isEmpty())
        return found.beyond.isEmpty() ? QString() : TextMgr::ts(kBeyondLimits).arg(name, machine, list);
    QStringList parts;
    if (!otherMachine.isEmpty())
        parts << otherMachine;
    if (!found.unread.isEmpty())
        parts << TextMgr::ts(kNotChecked).arg(name, machine, found.unread);
    if (!found.beyond.isEmpty())
        parts << TextMgr::ts(kAlsoBeyond).arg(machine) << list;
    return parts.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n") + TextMgr::ts(kSendAnyway);
}

// The one question before a file goes to the printer, or an empty text when there is nothing
// to ask; nothing when the user cancelled the reading. A print file holds its machine's start
// code and motor currents, which would drive a printer of another machine, and heater settings,
// an extent and moves its own machine may take and this printer not, whatever made the file. A
// file known to be for another machine is asked about as such, its motor currents part of what
// that question names, with the limits it goes beyond after it. A file the check could not
// read to its end is asked about too: what it could not read may go beyond any limit. The file
// is read for what it holds whatever the printer: what is sent is what the question was about.
std::optional<QString> sendQuestion(const QString& filePath, int connectionId, PrintFileDigest& read,
                                    PrintFileLimits::Found& checked)
{
    const auto made = Singleton<PrintFileMachineMgr>::instance()->machineOf(filePath);
    const ComInfo info = Singleton<MultiComMgr>::instance()->dat(connectionId).info;
    const DatMachine machine = ctrlMachine(info.machineId);
    const bool other = made && info.machineId != 0 && made->id != info.machineId;
    // Only a machine of the catalogue has its limits known.
    const bool known = info.machineId != 0 && machine.id == info.machineId;
    std::optional<PrintFileLimits::Found> found = readBeyond(filePath, known ? machine : DatMachine(), !other, read);
    if (!found)
        return std::nullopt;
    // The reach is the file's whatever the machine.
    if (!known) {
        PrintFileLimits::Found none;
        none.reach = found->reach;
        *found = none;
    }
    checked = *found;
    // The preview stands in the volume of the program's machine: another's reach tells nothing of it.
    if (machine.id != Singleton<UiStateMgr>::instance()->machineId()) {
        checked.outOfRange.clear();
        checked.outOfRangeAt = -1;
    }
    const QString name = shownName(QFileInfo(filePath).fileName());
    if (!other)
        return questionText(name, machine.name, *found, QString());
    const QString printer = printerMachineName(info);
    // Nothing but the other machine to ask about: that question alone.
    if (found->beyond.isEmpty() && found->unread.isEmpty())
        return TextMgr::ts(kOtherMachine).arg(name, made->name, printer);
    return questionText(name, machine.name, *found, TextMgr::ts(kOtherMachineSaid).arg(name, made->name, printer));
}

// The refusal of a file whose preview reaches beyond the machine's volume, naming what goes
// there (PrintDlgAid::beyondVolume). What the check could not check is told first where it comes
// before them: the preview may have read it as what goes beyond. A file made for another machine
// is told as that before all: its own machine may reach where this one does not.
void refuseOutOfRange(const QString& filePath, const PrintFileLimits::Found& found)
{
    const QString name = shownName(QFileInfo(filePath).fileName());
    const DatMachine& current = Singleton<UiStateMgr>::instance()->machine();
    const QString machine = current.name;
    const QStringList lines = PrintDlgAid::beyondVolume(found.reach);
    QString text = lines.isEmpty() ? TextMgr::ts(kOutOfRange).trimmed()
                                   : TextMgr::ts(kGoesBeyond).arg(name, machine, lines.join(QLatin1Char('\n')));
    const bool uncheckedFirst = !found.unread.isEmpty() && found.uncheckedAt >= 0
                                && (found.outOfRangeAt < 0 || found.uncheckedAt < found.outOfRangeAt);
    if (uncheckedFirst)
        text = TextMgr::ts(kNotChecked).arg(name, machine, found.unread) + QStringLiteral("\n\n") + text;
    const auto made = Singleton<PrintFileMachineMgr>::instance()->machineOf(filePath);
    if (made && made->id != current.id)
        text = TextMgr::ts(kMadeForOther).arg(name, made->name, machine) + QStringLiteral("\n\n") + text;
    PlainText::warning(mainWnd(), TextMgr::ts(kWarning), text, QMessageBox::Ok);
}

// True when the file goes to the printer: there is nothing to ask, or the user sends it anyway;
// `read` is what the file held when it was read for the question. A file whose preview goes
// beyond the machine's volume is refused, after the reading that names what goes beyond.
bool confirmSend(const QString& filePath, int connectionId, PrintFileDigest& read, bool previewOutOfFrame)
{
    PrintFileLimits::Found found;
    const std::optional<QString> text = sendQuestion(filePath, connectionId, read, found);
    if (text && previewOutOfFrame) {
        refuseOutOfRange(filePath, found);
        return false;
    }
    return text
           && (text->isEmpty()
               || PlainText::question(mainWnd(), TextMgr::ts(kWarning), *text, QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No)
                      == QMessageBox::Yes);
}

} // namespace

bool PrintDlgAid::startPrint(const QString& filePath, int connectionId, bool previewOutOfFrame)
{
    if (refusedWhileBusy())
        return false;
    const QString name = QFileInfo(filePath).fileName();
    if (name.toUtf8().size() > kMaxNameBytes) {
        PlainText::warning(mainWnd(), TextMgr::ts(kWarning), TextMgr::ts(kNameTooLong).arg(shownName(name)));
        return false;
    }
    if (refusedName(name))
        return false;
    // Something put in the file's place is not read: a pipe or a device would hold the reading.
    const QString replaced = ComStartPrint::replacedText(filePath);
    if (!replaced.isEmpty()) {
        PlainText::warning(mainWnd(), TextMgr::ts(kWarning), replaced, QMessageBox::Ok);
        return false;
    }
    // The firmware would act on whatever its parser makes of a file that is no print.
    if (!Singleton<GraphMgr>::instance()->isPrintFile(filePath)) {
        PlainText::warning(mainWnd(), TextMgr::ts(kWarning), TextMgr::ts(kNoPrinterCommands).arg(shownName(name)),
                           QMessageBox::Ok);
        return false;
    }
    // A task may have started while the question was open. The answer is about the file as it
    // was read: the upload sends those bytes or nothing to print.
    PrintFileDigest checked;
    if (!confirmSend(filePath, connectionId, checked, previewOutOfFrame) || refusedWhileBusy())
        return false;
    // A connection that is not open reads as ready: the task then reports it missing. A card that
    // reads its state unknown refuses as the control panel does, in the same words.
    const ComStatus& status = Singleton<MultiComMgr>::instance()->dat(connectionId).status;
    if (status.state != kReady || status.unread) {
        PlainText::warning(mainWnd(), TextMgr::ts(kWarning), StateWords::refusal(kNotReady, status), QMessageBox::Ok);
        return false;
    }
    s_taskPrint.setArgs(filePath, connectionId, checked);
    return Singleton<TaskMgr>::instance()->doTask(&s_taskPrint);
}

QStringList PrintDlgAid::beyondVolume(const std::optional<PrintFileLimits::Reach>& reach)
{
    const QStringList moves =
        reach ? PrintFileLimits::outOfRange(*reach, Singleton<UiStateMgr>::instance()->machine()) : QStringList();
    return moves.isEmpty() ? previewBeyond() : moves;
}

QStringList PrintDlgAid::previewBeyond()
{
    float box[6];
    float room[6];
    if (!Singleton<GraphMgr>::instance()->getGcodeBoxAndRoom(box, room))
        return {};
    // As the frame test allows: a little more upward, where the lines' own height counts.
    const float tolerance[3] = {0.0025f, 0.0025f, 0.005f};
    const char* const axes[3] = {"X", "Y", "Z"};
    const QLocale locale;
    const auto length = PrintFileLimits::lengthText;
    QStringList lines;
    for (int a = 0; a < 3; ++a)
        if (box[a] - room[a] < -tolerance[a] || box[a + 3] - room[a + 3] > tolerance[a])
            lines << TextMgr::ts(kPreviewSpan).arg(length(box[a], room[a]), length(box[a + 3], room[a + 3]),
                                                   QLatin1String(axes[a]), locale.toString(room[a]),
                                                   locale.toString(room[a + 3]));
    return lines;
}
