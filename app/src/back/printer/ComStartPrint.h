#pragma once

#include "back/PrintFileDigest.h"
#include "back/printer/ComCmd.h"

#include "Com.h"

#include <QObject>
#include <QString>

#include <string>

// Sends a print file to the printer and starts it. Unlike other commands it reports its
// course by signals, since the print task waits for the upload and shows its progress.
// Every run ends with execStoped; so does a command destroyed unrun, after execErrored,
// so that whoever waits for it is never left waiting.
class ComStartPrint : public QObject, public ComCmd
{
    Q_OBJECT

public:
    using Progress = void (*)(int percent, float speed, void* user);
    // Called on the connection thread once the printer has answered for good: from then
    // on an abort can only be late.
    using Ended = void (*)(void* user);
    // Called on the connection thread once the file is on the printer, right before the
    // print is selected: false, and it is not started. It may wait.
    using Gate = bool (*)(void* user);
    // Where `checked` is known, only the bytes it names are sent; a file that is no longer
    // them is not printed.
    ComStartPrint(const QString& file, Progress progress, void* user, Ended ended = nullptr,
                  Gate gate = nullptr, const PrintFileDigest& checked = {});
    ~ComStartPrint() override;

    ComRet* exec(com::Com* transport) override;
    const QString& file() const { return m_file; }
    // What the printer holds of the file after the run, as far as its code does not tell.
    com::Com::UploadLeft left() const { return m_left; }
    // The user turned the print down during the run.
    bool declined() const { return m_declined; }
    // Whether the run's end tells that the printer may hold part of the file, or have emptied
    // what it held under its name: the user is to check the printer's files.
    bool leftInDoubt() const;
    // The printer reported neither its serial number nor its MAC address: no later connection
    // can know it again, so what is left open on it is never promised a close. Set before exec.
    void setPrinterUnknown(bool unknown) { m_printerUnknown = unknown; }

    // Where the printer keeps the print file `file`.
    static std::string printerPath(const QString& file);
    // The name the printer keeps `file` under, as the user knows it.
    static QString printerName(const QString& file);
    // What the user is told of a print start of `file` that ended with the transport's `code`
    // (or kStopUnanswered), naming the file where it matters; `why`: the printer's state that
    // kept an act back (stateWords), for the codes whose words tell it.
    static QString failureText(int code, const QString& file, const QString& why = QString());
    // The printer's own state, in words that follow "right before the start, ..." (StateWords):
    // ready, an error, a pause, heating, a print (of the file it names, where it names one), a job
    // of its own, a print held selected, or a state not told.
    static QString stateWords(const com::PrinterState& state);
    // What tells that `file` is no longer a file to send: something else (a folder, a pipe, a
    // device) stands at its path, which is not read. Empty while it is a file, or not there.
    static QString replacedText(const QString& file);
    // The stop of a print that started although it was turned down was not answered.
    static constexpr int kStopUnanswered = -1;

signals:
    void execStarted();
    void execAborted();
    void execErrored(QString description);
    // Before the end's report: the printer answered neither the print's selection nor the
    // stop that followed, so it may print.
    void execLeftUnchecked();
    // Before the end's report: what the printer holds of the file may be left under its
    // name, its emptying unanswered (COM_FILE_LEFT), or is left there, its emptying kept from
    // going out to a printer that was not idle (COM_FILE_KEPT), for the reason `why` tells
    // (stateWords).
    void execLeftFile(int code, QString why);
    // Before the end's report: the reading after the close found the printer printing the very
    // name this run was writing, a print that started while the file was being written.
    void execRaced();
    // Before the end's report, whatever the end: what the printer took of the file is left
    // open there, or its open went unanswered, as `told` says.
    void execLeftOpen(QString told);
    // Before the end's report: the printer answered that it emptied what it took of the file.
    void execEmptied();
    void execStoped();

private:
    QString endText() const;
    QString leftText() const;

    ComRet m_ret;
    QString m_file;
    Progress m_progress;
    void* m_user;
    Ended m_ended;
    Gate m_gate;
    PrintFileDigest m_checked;
    // What the printer holds of the file after the upload, as far as the result code does not tell.
    com::Com::UploadLeft m_left = com::Com::UploadLeft::Untouched;
    // What the last reading of the printer's state found, and whether the user turned it down.
    com::PrinterState m_state = com::PrinterState::unread();
    bool m_declined = false;
    bool m_executed = false;
    bool m_printerUnknown = false;
};
