#pragma once

#include <QString>
#include <QtGlobal>

// The process log: standard output, moved onto "ui.log" in the log folder at start-up and
// written unbuffered, so that every thread's lines reach the file at once and in order and
// nothing is lost when the process dies. Copies of the program running at once share the
// file, each appending its lines; it is emptied at a start only when no copy runs.

// The Qt message handler: every message as one UTF-8 line on standard output, except the
// notice the shader linker gives when linking succeeded.
void onShowMsg(QtMsgType type, const QMessageLogContext& context, const QString& msg);
// Moves standard output onto "ui.log" in the log folder and writes the header lines.
void reopenPrintf();
// The same for any log path. When the file cannot be opened, standard output stays as it
// was and false is returned.
bool reopenLog(const QString& path);
