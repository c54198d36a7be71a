#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QLineEdit;
class QMessageBox;
class QWidget;

// Tells an entry a number field refuses as soon as the user leaves the field or presses
// Return, in a box that opens without a loop of its own: the focus change or key press that
// brought the refusal is still being handled.
//
// Until that box is open, a guarded button of the field's window pressed meanwhile does
// nothing: the press that took the focus from the field (OK, "+", Forward) never acts on the
// value the field kept in place of the refused entry. A button that stops something is never
// guarded. An action's own check of a field does not tell the same refusal twice (told()).
class EntryRefusal : public QObject
{
    Q_OBJECT

public:
    static void tell(QWidget* field, const QString& message);
    // True while a refusal's box is about to open or open.
    static bool told();
    // Tells what `refusal` returns for `edit` (nothing when empty) when the edit is left or
    // Return is pressed in it.
    static void watch(QLineEdit* edit, std::function<QString()> refusal);
    // Makes `button` ignore a press that comes while a refusal of its window is being told.
    static void guard(QAbstractButton* button);

private:
    explicit EntryRefusal(QObject* parent, std::function<QString()> refusal = {});
    bool eventFilter(QObject* watched, QEvent* e) override;

    std::function<QString()> m_refusal;

    static QPointer<QMessageBox> s_box;
    static QPointer<QWidget> s_window;
};
