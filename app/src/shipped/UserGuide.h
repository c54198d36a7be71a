#pragma once

#include <QString>

// The user guide the installation ships in its "doc" folder, made from our own text with
// the toolkit's own PDF writer.
class UserGuide
{
public:
    // Lays out the guide's HTML on A4 pages and writes them as PDF to `pdfPath`, replacing
    // a file there only once the whole guide is written. False, with `error` set, on failure.
    static bool writePdf(const QString& html, const QString& pdfPath, QString& error);
};
