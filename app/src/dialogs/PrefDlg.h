#pragma once

#include "widgets/ConfigDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

#include <array>

class QShowEvent;

// The program's general preferences: language, font size, update check, automatic layout,
// preferred extruder and printing window. The stored values are loaded at every opening;
// only OK stores, switching the language and the font size at once when they changed.
class PrefDlg : public ConfigDlg
{
    Q_OBJECT

public:
    // The settings in the order of their rows: the first three on the general page.
    enum Field { Language, Font, Update, Layout, Extruder, Window, FieldCount };

    explicit PrefDlg(QWidget* parent);

    QComboBox* box(Field field) { return &m_boxes[field]; }
    QLabel* label(Field field) { return &m_labels[field]; }

public slots:
    int exec() override;
    void onOk();
    void onFontSizeChanged(int size);

protected:
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    void loadStored();

    QTabWidget m_tabs;
    QWidget m_generalPage;
    QWidget m_printPage;
    std::array<QLabel, FieldCount> m_labels;
    std::array<QComboBox, FieldCount> m_boxes;
};
