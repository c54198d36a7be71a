#include "widgets/EntryRefusal.h"

#include "back/TextMgr.h"
#include "widgets/PlainText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>

namespace {

const char* const kGuarded = "guardedByEntryRefusal";

} // namespace

QPointer<QMessageBox> EntryRefusal::s_box;
QPointer<QWidget> EntryRefusal::s_window;

EntryRefusal::EntryRefusal(QObject* parent, std::function<QString()> refusal)
    : QObject(parent), m_refusal(std::move(refusal))
{
}

void EntryRefusal::tell(QWidget* field, const QString& message)
{
    // One filter for the whole program, made at the first refusal.
    static EntryRefusal* const buttons = [] {
        auto* filter = new EntryRefusal(qApp);
        qApp->installEventFilter(filter);
        return filter;
    }();
    Q_UNUSED(buttons);
    if (told())
        return;
    s_window = field->window();
    s_box = PlainText::warnLater(s_window, TextMgr::ts(TextId{37}), message);
    // Told until the user closes it, not until the toolkit gets round to deleting it.
    if (s_box)
        connect(s_box, &QDialog::finished, s_box, [] { s_box.clear(); });
}

bool EntryRefusal::told() { return !s_box.isNull(); }

void EntryRefusal::watch(QLineEdit* edit, std::function<QString()> refusal)
{
    edit->installEventFilter(new EntryRefusal(edit, std::move(refusal)));
}

void EntryRefusal::guard(QAbstractButton* button) { button->setProperty(kGuarded, true); }

bool EntryRefusal::eventFilter(QObject* watched, QEvent* e)
{
    if (!m_refusal) {
        auto* button = e->type() == QEvent::MouseButtonPress ? qobject_cast<QAbstractButton*>(watched) : nullptr;
        return button && told() && !s_box->isVisible() && button->window() == s_window
               && button->property(kGuarded).toBool();
    }
    const auto* key = e->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(e) : nullptr;
    const bool leaves = e->type() == QEvent::FocusOut
                        || (key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter));
    if (leaves) {
        const QString message = m_refusal();
        if (!message.isEmpty())
            tell(static_cast<QWidget*>(watched), message);
    }
    return false;
}
