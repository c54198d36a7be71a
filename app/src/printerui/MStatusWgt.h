#pragma once

#include <QWidget>

class FittedLabel;
class ImgPushBtn;
class QLabel;
class QPushButton;

// The status card of one printer connection: its name (and where it is, while another card
// would read the same), state, heater temperatures and,
// while a print runs, the progress with pause, continue and abort. Every value comes from
// the connection table's latest data of this card's connection, and every command goes to
// that connection, whichever printer is current.
class MStatusWgt : public QWidget
{
public:
    MStatusWgt(int id, QWidget* parent);

    int id() const { return m_id; }
    // Its printer has gone: hides the card and deletes it once no question of its own is
    // open any more.
    void dropLater();

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    void updatePrintStatus();
    void updateTitle();

    void onInfoUpdated(int id);
    void onPrintInfoUpdated(int id);
    void onStatusUpdated(int id);
    void onTempUpdated(int id);
    void onFontSizeChanged(int size, int* pixels);
    void onCtrlPrint(ImgPushBtn* sender);
    // True on Yes, while the card's printer is still there.
    bool askAbort();
    bool isCurrent() const;

    FittedLabel* m_name;
    ImgPushBtn* m_editBtn;
    QLabel* m_stateLbl;
    QLabel* m_state;
    QLabel* m_t0Lbl;
    QLabel* m_t0;
    QLabel* m_t1Lbl;
    QLabel* m_t1;
    QLabel* m_bedLbl;
    QLabel* m_bed;
    QLabel* m_progressLbl;
    QLabel* m_progress;
    QLabel* m_ctrlLbl;
    ImgPushBtn* m_pauseBtn;
    ImgPushBtn* m_continueBtn;
    ImgPushBtn* m_abortBtn;
    QPushButton* m_setCurrentBtn;
    QPushButton* m_disconnectBtn;
    int m_id;
    bool m_asking = false;
    bool m_dropped = false;
};
