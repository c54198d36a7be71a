/*
 * Keeps a finished table of translated texts and answers lookups from it by index. A reload
 * installs the translator for the current code, translates the whole text table through it, and
 * swaps the result in; lookups take the read lock, so they run side by side and wait just for that
 * swap. The static functions forward to the process-wide instance.
 */
#include "back/TextMgr.h"

#include "back/TextTable.h"
#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"
#include "settings/PathMgr.h"
#include "utils/Utils.h"

#include <QCoreApplication>
#include <QTranslator>

#include <exception>

TextMgr::TextMgr()
    : TextMgr(&TextMgr::currentLanguage, Singleton<PathMgr>::instance()->m_dataDir)
{
}

TextMgr::TextMgr(CodeSource code, const QString& dataDir)
    : m_code(std::move(code)), m_dataDir(dataDir)
{
    reload();
}

// The translator removes itself from the application when it is destroyed.
TextMgr::~TextMgr() = default;

QString TextMgr::ts(TextId id)
{
    return Singleton<TextMgr>::instance()->text(id);
}

QString TextMgr::getAppendColon(TextId id)
{
    return Singleton<TextMgr>::instance()->appendColon(id);
}

QString TextMgr::getRichIf(TextId id)
{
    return Singleton<TextMgr>::instance()->richIf(id);
}

void TextMgr::retranslate()
{
    Singleton<TextMgr>::instance()->reload();
}

QString TextMgr::currentLanguage()
{
    return Singleton<ConfigMgr>::instance()->language.get();
}

bool TextMgr::keepsPlainText(const QString& code)
{
    // The underscore is part of the match: "en_US" counts, a bare "en" does not.
    return code.contains(QLatin1String("en_")) || code.contains(QLatin1String("zh_"));
}

void TextMgr::showExtraTs()
{
    for (std::size_t i = 0; i < kExtraTextCount; ++i)
        QCoreApplication::translate(kExtraTexts[i].context, kExtraTexts[i].source);
}

QString TextMgr::text(TextId id) const
{
    QReadLocker lock(&m_lock);
    // The id is used as an index as it is, so it must lie between 0 and kTextCount - 1. The string
    // is copied while the lock is held and stays valid after a later swap.
    return m_textTbl[id];
}

QString TextMgr::appendColon(TextId id) const
{
    QReadLocker lock(&m_lock);
    // Direction and text are read under one lock, so both belong to the same rebuild.
    return m_rtl ? m_textTbl[id] : m_textTbl[id] + QLatin1Char(':');
}

QString TextMgr::richIf(TextId id) const
{
    const QString entry = text(id);
    if (keepsPlainText(m_code()))
        return entry;
    return QStringLiteral("<FONT>") + entry + QStringLiteral("</FONT>");
}

bool TextMgr::isRtl() const
{
    QReadLocker lock(&m_lock);
    return m_rtl;
}

void TextMgr::reload()
{
    // Has to come before setupText(), which translates through whatever translator is installed at
    // that moment.
    const bool rtl = loadQm();
    QVector<QString> table = setupText();
    assertCheck(table);
    QWriteLocker lock(&m_lock);
    // The swap keeps the write lock short. The old texts end up in `table`, which is destroyed
    // after `lock`, so readers do not wait for them to be freed.
    m_textTbl.swap(table);
    m_rtl = rtl;
}

// Replaces the installed translator by one for the current code; true when the language
// is written right to left.
bool TextMgr::loadQm()
{
    // Destroying the old translator uninstalls it.
    m_translator = std::make_unique<QTranslator>();
    const QString code = m_code();
    const QString path = Utils::joinPath(m_dataDir, QStringLiteral("language_%1.qm").arg(code));
    if (!m_translator->load(path, QString(), QString(), QString())) {
        // Without a translator of ours, translate() hands back the English source texts.
        m_translator.reset();
        return false;
    }
    QCoreApplication::installTranslator(m_translator.get());
    try {
        return DataMgr::language(code).rightToLeft;
    } catch (const std::exception&) {
        return false; // a file for a language the catalogue lacks: shown, but left to right
    }
}

QVector<QString> TextMgr::setupText() const
{
    QVector<QString> table(kTextCount);
    for (const TextEntry& e : kTextTable) {
        if (e.flags & kTextVerbatim) {
            table[e.id] = QString::fromUtf8(e.source);
            continue;
        }
        // Rows are placed by their id, so their order in the text table does not matter here.
        table[e.id] = QCoreApplication::translate(e.context, e.source);
        if (e.flags & kTextJoined)
            table[e.id] += QCoreApplication::translate(e.context, e.tail);
    }
    return table;
}

void TextMgr::assertCheck(const QVector<QString>& table)
{
    // Null is not empty: a row with an empty text passes, an id that no row filled does not.
    // Builds without assertions skip the check.
    for (int i = 0; i < table.size(); ++i)
        Q_ASSERT_X(!table[i].isNull(), "TextMgr", "!m_textTbl[i].isNull()");
}
