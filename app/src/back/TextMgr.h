#pragma once

#include "back/TextId.h"
#include "utils/Singleton.h"

#include <QReadWriteLock>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QTranslator;

// The user-interface texts in the language of the settings, one per TextId, filled from
// the language file "language_<code>.qm" of the data folder, or in English when that file
// is missing or unreadable.
//
// Any thread may read texts; only the GUI thread rebuilds the table (on a language
// change). A rebuild makes the whole new table first and swaps it in under the lock, so a
// reader on the task thread gets either the old text or the new one, never a gap.
class TextMgr
{
public:
    using CodeSource = std::function<QString()>;

    // Reads the language code from `code` whenever it needs it and the language files
    // from `dataDir`; the process-wide instance uses the settings and the data folder.
    TextMgr(CodeSource code, const QString& dataDir);
    ~TextMgr();
    TextMgr(const TextMgr&) = delete;
    TextMgr& operator=(const TextMgr&) = delete;

    // The text of the process-wide instance.
    static QString ts(TextId id);
    // Form labels end in a colon, except in a right-to-left language.
    static QString getAppendColon(TextId id);
    // Wrapped in a font tag, so that it shows as rich text, except in English and Chinese.
    static QString getRichIf(TextId id);
    // Loads the language file of the current settings and rebuilds the table; the caller
    // stores the new code first. Widgets re-read their texts on the toolkit's
    // language-change event, which arrives after the rebuild.
    static void retranslate();
    // The current language code of the settings.
    static QString currentLanguage();
    // English and Chinese show tool tips as plain text; other languages wrap them.
    static bool keepsPlainText(const QString& code);
    // Only for the translation tool: names the extra texts every language file carries.
    static void showExtraTs();

    QString text(TextId id) const;
    QString appendColon(TextId id) const;
    QString richIf(TextId id) const;
    bool isRtl() const;
    void reload();

private:
    friend class Singleton<TextMgr>;
    TextMgr();

    bool loadQm();
    QVector<QString> setupText() const;
    static void assertCheck(const QVector<QString>& table);

    CodeSource m_code;
    QString m_dataDir;
    std::unique_ptr<QTranslator> m_translator; // null while no language file is loaded
    mutable QReadWriteLock m_lock;             // guards the two below
    QVector<QString> m_textTbl;
    bool m_rtl = false;
};
