// Makes what the installation ships beside the program: the example models and the user
// guide. Run by the build as
//   strativo_shipped <example folder> <doc folder> <guide HTML>
#include "shipped/ExampleModels.h"
#include "shipped/UserGuide.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <exception>

namespace {

int fail(const QString& why)
{
    std::fprintf(stderr, "strativo_shipped: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Fonts for the guide's layout, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return fail(QStringLiteral("usage: strativo_shipped <example folder> <doc folder> <guide HTML>"));
    try {
        QString error;
        if (!ExampleModels::writeAll(args.at(1), error))
            return fail(error);
        QFile source(args.at(3));
        if (!source.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(args.at(3)));
        const QString html = QString::fromUtf8(source.readAll());
        if (!QDir().mkpath(args.at(2)))
            return fail(QStringLiteral("cannot make the folder %1").arg(args.at(2)));
        const QString pdf = QDir(args.at(2)).filePath(QStringLiteral("Strativo-UserGuide-en_US.pdf"));
        if (!UserGuide::writePdf(html, pdf, error))
            return fail(error);
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return 0;
}
