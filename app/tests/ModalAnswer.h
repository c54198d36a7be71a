#pragma once

#include "ModalGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

// Answers the next modal window while the code under test waits in it (a dialog's exec(),
// a message box). A timer looks for the window every few milliseconds; the answer is given
// once, to the first modal window the action takes, and what that window showed is kept.
// A modal window that no answer takes fails the test (ModalGuard.h): make the answer before
// the action that opens its window, since that window's own loop blocks a later wait.
//
//     ModalAnswer answer(ModalAnswer::press(QMessageBox::No));
//     EXPECT_EQ(dlg.exec(), 0);
//     EXPECT_TRUE(answer.answered());
//
// File dialogs must run as the toolkit's own dialog: the test sets
// QFileDialog::DontUseNativeDialog on them.
class ModalAnswer
{
public:
    // Answers the window and returns true, or returns false to leave it alone.
    using Action = std::function<bool(QWidget*)>;

    explicit ModalAnswer(Action action) : m_action(std::move(action))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(10);
    }

    // The window the user has to answer: the modal window the program waits in, unless a
    // message box that holds no window (a refused entry's) is shown over it or with none open.
    static QWidget* waitingWindow()
    {
        QWidget* modal = QApplication::activeModalWidget();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!qobject_cast<QMessageBox*>(w) || !w->isVisible() || w->isModal())
                continue;
            QWidget* owner = w->parentWidget();
            while (owner && owner != modal)
                owner = owner->parentWidget();
            if (!modal || owner)
                return w;
        }
        return modal;
    }
    // Whether a message box waits for the user.
    static bool boxShown() { return qobject_cast<QMessageBox*>(waitingWindow()) != nullptr; }

    bool answered() const { return m_answered; }
    // Title and, for a message box, text of the answered window.
    QString title() const { return m_title; }
    QString text() const { return m_text; }

    // A message box: clicks its standard button.
    static Action press(QMessageBox::StandardButton button)
    {
        return onMessageBox([button](QMessageBox* box) {
            if (QAbstractButton* b = box->button(button))
                b->click();
        });
    }

    // Every message box that comes, one after another: notes its text and answers Yes where
    // it asks, else Ok. It never counts as answered, so later boxes are answered too.
    static Action everyBox(QStringList& texts)
    {
        return [&texts](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box) {
                texts << box->text();
                QAbstractButton* yes = box->button(QMessageBox::Yes);
                (yes ? yes : box->button(QMessageBox::Ok))->click();
            }
            return false;
        };
    }

    // A message box: sends it one key, for example Escape.
    static Action key(Qt::Key key)
    {
        return onMessageBox([key](QMessageBox* box) { QTest::keyClick(box, key); });
    }

    // A message box: closes it as the window's close button does.
    static Action close()
    {
        return onMessageBox([](QMessageBox* box) { box->close(); });
    }

    // A file dialog: types `name` into its file name field and accepts.
    static Action typeFileName(const QString& name)
    {
        return enterFileName([name](QLineEdit* edit) {
            edit->clear();
            QTest::keyClicks(edit, name);
        });
    }

    // A file dialog: puts `name` (or several quoted names) into its name field at once, since
    // typing a path key by key lets the dialog's completion change it, and accepts.
    // `then` runs just before the dialog accepts.
    static Action pasteFileName(const QString& name, std::function<void()> then = {})
    {
        return enterFileName([name, then](QLineEdit* edit) {
            edit->setText(name);
            if (then)
                then();
        });
    }

    // A file dialog: cancels it.
    static Action cancelFileDialog()
    {
        return [](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            if (dlg)
                dlg->reject();
            return dlg != nullptr;
        };
    }

    // The file dialog's name field, once it holds the keyboard focus as a user finds it: until
    // then a name put in is rewritten to the bare file name of the selection it makes, read
    // in the dialog's own folder. A dialog shown but not yet active is left to a later poll.
    static QLineEdit* focusedFileName(QWidget* w)
    {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        auto* edit = dlg ? dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        return edit && edit->hasFocus() ? edit : nullptr;
    }

private:
    static Action enterFileName(std::function<void(QLineEdit*)> enter)
    {
        return [enter](QWidget* w) {
            // No wait for the focus here: on an X server shared by tests run side by side another
            // window may hold it for good, and the test would hang. The journey roads, each on an
            // X server of its own, wait for it (focusedFileName).
            auto* dlg = qobject_cast<QFileDialog*>(w);
            auto* edit = dlg ? dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!edit)
                return false;
            enter(edit);
            static_cast<QDialog*>(dlg)->accept(); // the file dialog's own accept checks the name
            return true;
        };
    }

    static Action onMessageBox(std::function<void(QMessageBox*)> act)
    {
        return [act](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box)
                act(box);
            return box != nullptr;
        };
    }

    void poll()
    {
        QWidget* modal = waitingWindow();
        if (!modal || !modal->isVisible())
            return;
        const QString title = modal->windowTitle();
        const auto* box = qobject_cast<QMessageBox*>(modal);
        const QString text = box ? box->text() : QString();
        // Taken while the action runs: an action may wait in the window before it answers.
        modalguard::markTaken(modal);
        const QPointer<QWidget> window(modal);
        if (!m_action(modal)) {
            if (window && window->isVisible())
                modalguard::clearTaken(window);
            return;
        }
        m_pending.done();
        m_timer.stop();
        m_answered = true;
        m_title = title;
        m_text = text;
    }

    Action m_action;
    modalguard::PendingAnswer m_pending;
    QTimer m_timer;
    bool m_answered = false;
    QString m_title;
    QString m_text;
};

// Acts on the first shown modal window of type `D`, once the answering poll has returned:
// the step may itself run a modal wait without the poll answering again meanwhile.
template <class D>
ModalAnswer::Action onDialog(std::function<void(D*)> step)
{
    return [step](QWidget* w) {
        auto* d = qobject_cast<D*>(w);
        if (d)
            QTimer::singleShot(0, d, [step, d] { step(d); });
        return d != nullptr;
    };
}
