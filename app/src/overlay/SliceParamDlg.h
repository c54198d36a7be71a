#pragma once

#include "GcodeCommentValue.h"

#include <QDialog>

#include <array>

class QLabel;

// The slicing parameters that a print file's header comments carry, one row each; a row
// whose value the file does not give, or that the current machine lacks, is hidden.
class SliceParamDlg : public QDialog
{
public:
    static constexpr int kRowCount = 9;

    explicit SliceParamDlg(QWidget* parent);

    // Fills and shows the rows; true when at least one row is shown.
    bool setGcodeComment(const graph::GcodeCommentValue& values);
    // The display name of an infill pattern text; empty when it names none we show.
    static QString patternName(const std::string& pattern);

    void onMachineIdChanged();
    void onFontSizeChanged(int size);

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();
    // Shows the rows the record and the current machine allow; true when any is shown.
    bool applyRows();

    std::array<QLabel*, kRowCount> m_captions{};
    std::array<QLabel*, kRowCount> m_values{};
    graph::GcodeCommentValue m_record;
};
