#pragma once

#include <QDialog>

#include <map>

class MStatusWgt;
class QScrollArea;
class QVBoxLayout;

// The scrollable column of printer status cards, one per open connection, newest at the
// bottom and the current printer's on top. It grows with its cards up to the height its
// holder allows and scrolls beyond.
class MultiMStatusDlg : public QDialog
{
    Q_OBJECT

public:
    MultiMStatusDlg();

    void setMaxHeight(int height);
    // The card of a connection, or null.
    MStatusWgt* card(int id) const;

public slots:
    void onConnectStateChanged(int id, bool connected);
    void onCurrentConnectionChanged(int id);
    void onUpdateSize();

protected:
    void changeEvent(QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void setupLayout();
    void connectEvent();

    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_cards = nullptr;
    int m_maxHeight = 600;
    std::map<int, MStatusWgt*> m_cardOf;
};
