#pragma once

#include "back/TextId.h"
#include "overlay/OverlayDlg.h"

class ImgPushBtn;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPushButton;
class QStackedLayout;

// The frame of every edit pop-up: a title row with a close button, a hint page shown while
// no model is picked, a content page for the pop-up's own widgets and one default button
// under them, shown only with the content. The close button accepts the pop-up, which
// hides it and emits accepted().
class EditDlg : public OverlayDlg
{
    Q_OBJECT

public:
    explicit EditDlg(TextId defBtnText);

    void setTitle(const QString& title);
    // The content page takes the layout, without margins.
    void setConcentLayout(QLayout* layout);
    void setContentVisible(bool visible);
    // A check box lined up under a column of labelled fields: `spacer` keeps the width of
    // the labels beside the fields but draws nothing.
    static QHBoxLayout* createSpacerLblChkLayout(QCheckBox* check, QLabel* spacer);

    // The pop-up's size by font preset; a view too low for it gets a lower pop-up, down to
    // what its content needs.
    QSize sizeHint() const override;

signals:
    void defBtnClicked();
    // The pop-up may read the models again after a time it could not: a task held the
    // document, or the window showed another mode (the preview, supports), where the edit
    // layer tells nothing of them. They may have changed meanwhile.
    void documentBack();

public slots:
    void onFontSizeChanged(int size, int* pixels);

protected:
    void changeEvent(QEvent* e) override;
    // Enter ends the edit of a field, which applies its value; it presses no button.
    void keyPressEvent(QKeyEvent* e) override;
    // While a task holds the document every edit is refused, so the content and the default
    // button are greyed out until it stops. Emits documentBack() once the models can be read
    // in model editing again.
    void followDocumentBusy();

private:
    void translate();
    void setHint(int lineHeight);

    QLabel* m_title;
    ImgPushBtn* m_closeBtn;
    QWidget* m_hintPage;
    QLabel* m_hint;
    QWidget* m_contentPage;
    QStackedLayout* m_pages;
    QPushButton* m_defBtn;
    const TextId m_defBtnText;
    QSize m_presetSize;
};
