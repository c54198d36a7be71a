#pragma once

#include <QString>
#include <QtGlobal>

// The process log: standard output, moved onto "ui.log" in the log folder at start-up and
// written unbuffered, so that every thread's lines reach the file at once and in order and
// nothing is lost when the process dies. Copies of the program running at once share the
// file, each appending its lines; it is emptied at a start only when no copy runs.

// Opens /dev/null onto each of standard input, output and error that the program was started
// without. Called first in the program, before anything opens a descriptor: one that would
// otherwise get the number of a missing stream (the display's connection, above all) would
// have the log moved over it, or every message meant for the stream written into it.
void openMissingStandardStreams();
// The Qt message handler: every message as one UTF-8 line on standard output, except the
// notice the shader linker gives when linking succeeded.
void onShowMsg(QtMsgType type, const QMessageLogContext& context, const QString& msg);
// Moves standard output onto "ui.log" in the log folder and writes the header lines.
void reopenPrintf();
// The same for any log path. When the file cannot be opened, standard output stays as it
// was and false is returned.
bool reopenLog(const QString& path);
