#pragma once

#include <QWidget>

class IntValidator;
class QLabel;
class QLineEdit;
class QSlider;

// The layer slider of the print preview: chooses the highest layer of the loaded print file
// that the preview draws, from 1 to the file's layer count, by slider or by typing. Each
// time the preview is entered it starts at the top layer.
class GlayerWgt : public QWidget
{
    Q_OBJECT

public:
    GlayerWgt();

public slots:
    void onFontSizeChanged(int size);
    void onUiModeChanged(int mode);
    void onLayerChanged();

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();

    QLabel* m_caption;
    QSlider* m_slider;
    QLineEdit* m_edit;
    IntValidator* m_validator;
};
