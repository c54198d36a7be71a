#pragma once

#include <QBoxLayout>
#include <QString>
#include <QStringList>
#include <QVector>

class QLabel;
class QWidget;

// Small stateless helpers shared by every subsystem. The filter, path and language helpers
// may run on any thread; the label and layout builders only on the GUI thread.
// Variadic forms take a list of pointers closed by a null pointer.
class Utils
{
public:
    Utils() = delete;

    // File dialog filters: "*.stl *.obj;;*.gcode".
    static void fromQtFilter(const QString& filter, QVector<QStringList>& out);
    static QString toQtFilter(const QStringList& exts);
    static QString toQtFilter(const QStringList* first, ...);
    static QString toQtFilter2(const QStringList& exts);

    static bool isPathSeparator(char c);
    static QString joinPath(const QString& a, const QString& b);
    static QString joinPath(const QString& a, const QString& b, const QString& c);
    static QString joinPath(const QString* first, ...); // further parts as UTF-8 const char*

    // The file (or list element) for a language code: the exact code, then the language's
    // own country ("de_AT" -> "de_DE"), then any country of the language ("pt_PT" ->
    // "pt_BR"), then "en_US". Null when nothing fits.
    static QString matchLanFile(const QString& folder, QString prefix, const QString& code,
                                const QString& suffix);
    static QString matchLanStr(const QStringList& names, QString prefix, const QString& code,
                               const QString& suffix);

    static void alignWgts(QLabel* first, ...);
    // Every widget gets the fixed width of the widest size hint among them.
    static void alignWgtWidths(QWidget* first, ...);
    static QBoxLayout* makeFrame(QWidget* parent, QBoxLayout::Direction direction);
    static QBoxLayout* newWgtsLayout(QWidget* w1, QWidget* w2, QBoxLayout::Direction direction);
    static QBoxLayout* newWgtsLayout(QWidget* w1, int spacing, QWidget* w2,
                                     QBoxLayout::Direction direction);
    static QBoxLayout* newLblWgtsLayout(const QString& text, QWidget* widget,
                                        QBoxLayout::Direction direction);
    static QBoxLayout* newCenterWgtsLayout(QWidget* widget, QBoxLayout::Direction direction);
};
