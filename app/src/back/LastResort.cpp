/*
 * Turns an exception into a message box whose fixed texts can do without the text table.
 * onException gets title and text from lastResortText, whose lookups go by default through tryTs
 * to textOr, which returns the built-in fallback when a lookup throws.
 */
#include "back/LastResort.h"

#include "back/TextMgr.h"
#include "widgets/PlainText.h"


#include <new>
#include <typeinfo>

QString textOr(const std::function<QString()>& read, const char* fallback)
{
    try {
        return read();
    } catch (...) {
        return QString::fromLatin1(fallback);
    }
}

QString tryTs(TextId id, const char* fallback)
{
    return textOr([id] { return TextMgr::ts(id); }, fallback);
}

LastResortText lastResortText(const std::exception* e, const TextReader& read)
{
    LastResortText box;
    box.title = read(TextId{10}, "error");
    if (!e)
        box.text = read(TextId{596}, "unknown error");
    else if (typeid(*e) == typeid(std::bad_alloc))
        box.text = read(TextId{562}, "out of memory");
    else
        box.text = QString::fromLatin1(e->what());
    return box;
}

void onException(const std::exception* e)
{
    const LastResortText box = lastResortText(e);
    PlainText::critical(nullptr, box.title, box.text);
}
