#pragma once

#include <QWidget>

class EditMenu;
class GinfoDlg;
class GlayerWgt;
class HideHeightWgt;
class ImgPushBtn;
class QLabel;
class QLayout;
class QSpacerItem;
class QVBoxLayout;
class StatusBar;

// The transparent panel over the whole 3D view. It arranges the overlay widgets of the
// current user-interface mode around the view and clears and rebuilds that arrangement on
// every mode change; the status bar is the last item of every arrangement. Presses, moves
// and wheel turns that no child takes reach the view beneath.
class OverlayMenu : public QWidget
{
    Q_OBJECT

public:
    OverlayMenu();
    ~OverlayMenu() override;

public slots:
    void onUiModeChanged(int mode);
    void onFontSizeChanged(int size, int* pixels);

protected:
    void changeEvent(QEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();

    // One arrangement per mode; the main layout is empty when one starts.
    void setupModeLayout(int mode);
    void setupNormalLayout();
    void setupGcodeLayout();
    void clearLayout();
    void applyVisibility(int mode);
    void onInfoSizeChanged(int width);
    static QVBoxLayout* createBtnLblLayout(ImgPushBtn* btn, QLabel* caption);

    EditMenu* m_editMenu;
    HideHeightWgt* m_hideHeight;
    GlayerWgt* m_layer;
    GinfoDlg* m_info;
    QLabel* m_backLbl;
    ImgPushBtn* m_backBtn;
    StatusBar* m_statusBar;

    QVBoxLayout* m_main = nullptr;
    // Keeps the preview's buttons centred between the layer slider and the information
    // panel; only in the preview's arrangement.
    QSpacerItem* m_infoSpacer = nullptr;
};
