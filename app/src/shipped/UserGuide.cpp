/*
 * Lays out HTML with QTextDocument and prints it through a QPdfWriter into the file that
 * ReplacingFile opened. The order matters: print, flush, close, then commit, and a failure before
 * the last step returns without committing.
 */
#include "shipped/UserGuide.h"

#include "ReplacingFile.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QFile>
#include <QTextDocument>

#include <cerrno>
#include <cstring>

bool UserGuide::writePdf(const QString& html, const QString& pdfPath, QString& error)
{
    cwmesh::ReplacingFile pdf(QFile::encodeName(pdfPath).toStdString());
    QFile file;
    // The QFile only borrows the handle: DontCloseHandle keeps it open past file.close(), for pdf
    // to finish with.
    if (!pdf.open() || !file.open(pdf.handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        error = QStringLiteral("cannot write %1: %2").arg(pdfPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("Strativo User Guide"));
        writer.setCreator(QStringLiteral("Strativo"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The document adds margins of its own when it lays out pages.
        writer.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
        QTextDocument document;
        QFont font = document.defaultFont();
        font.setPointSizeF(10.5);
        document.setDefaultFont(font);
        document.setHtml(html);
        document.print(&writer);
    }
    // The error state is read before close(), which can reset it and so hide a failed write.
    const bool flushed = file.flush() && file.error() == QFileDevice::NoError;
    file.close();
    if (!flushed || !pdf.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(pdfPath, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}
