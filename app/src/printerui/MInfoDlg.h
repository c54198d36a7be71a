#pragma once

#include <QDialog>

#include <array>

class QFrame;
class QLabel;

// What the current printer reported about itself: name, firmware, serial number, build
// size and extruder count. It follows the current connection's latest data, shown or not,
// and closes when no printer is current any more.
class MInfoDlg : public QDialog
{
    Q_OBJECT

public:
    explicit MInfoDlg(QWidget* parent);

public slots:
    // 0 when no printer is current and the user made none.
    int exec() override;
    void onComInfoUpdated();
    void onCurrentConnectionChanged(int id);
    void onFontSizeChanged();

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();

    enum Row
    {
        Type,
        Name,
        Firmware,
        Serial,
        Size,
        Extruders,
        RowCount
    };
    std::array<QLabel*, RowCount> m_captions{};
    std::array<QLabel*, RowCount> m_values{};
    QFrame* m_frame = nullptr;
    bool m_relayout = true;
};
