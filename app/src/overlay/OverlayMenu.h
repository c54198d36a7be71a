#pragma once

#include <QPointer>
#include <QWidget>

#include "back/tasks/TaskGenSupport.h"

#include <array>

class EditMenu;
class PrimeTowerMenu;
class PrimeTowerOptDlg;
class SupportMenu;
class SupportOptDlg;
class TaskBase;
class GinfoDlg;
class GlayerWgt;
class HideHeightWgt;
class LHeightColorWgt;
class LHeightEditWgt;
class ImgPushBtn;
class MultiMStatusDlg;
class QLabel;
class QHBoxLayout;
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
    // The panel's own buttons, each over its caption.
    enum Btn
    {
        Load,
        Support,
        Print,
        SupportOpt,
        TowerOpt,
        AutoSupport,
        ClearSupport,
        AddDel,
        Done,
        SendGcode,
        Back,
        BtnCount
    };

    OverlayMenu();
    ~OverlayMenu() override;

    ImgPushBtn* button(Btn b) const { return m_btns[b]; }
    QLabel* caption(Btn b) const { return m_lbls[b]; }
    SupportMenu* supportMenu() const { return m_supportMenu; }
    PrimeTowerMenu* primeTowerMenu() const { return m_primeTowerMenu; }
    SupportOptDlg* supportOptDlg() const;
    PrimeTowerOptDlg* primeTowerOptDlg() const;
    LHeightEditWgt* lheightEditor() const { return m_lheightEdit; }
    LHeightColorWgt* lheightLegend() const { return m_lheightLegend; }
    // The buttons of the top row and of the edit tool bar, in the coordinates of the
    // panel's parent.
    QRect getLeftBtnsRect() const;
    QRect getTopBtnsRect() const;
    // Whether the buttons that lead into editing the document may be pressed, besides their
    // own conditions: not while a task holds the document.
    void setEditingAllowed(bool allowed);

    // Every run of automatic supports reuses this task, moved to the task thread before
    // main runs.
    static TaskGenSupport s_supportTask;

signals:
    void printClicked();

public slots:
    void onUiModeChanged(int mode);
    void onFontSizeChanged(int size, int* pixels);
    void onAutoSupport();
    void onClearSupport();
    void onSendGcode();
    void onSupportFinished(TaskBase* task);
    void onGcodeLoaded();
    void onPickedModelChanged();
    void onProjStateUpdated();
    void onSupportEditModeChanged(int mode);
    void onTaskStarted(TaskBase* task);
    void onTaskStoped(TaskBase* task);

protected:
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void translate();
    void setupLayout();
    void connectEvent();

    // One arrangement per mode; the main layout is empty when one starts.
    void setupModeLayout(int mode);
    // The edit tools in as few columns as the panel's height holds with every caption apart.
    void fitToolBar();
    void setupNormalLayout();
    void setupGcodeLayout();
    void setupSupportLayout();
    void setupLHeightLayout();
    void setupPrimeTowerLayout();
    QHBoxLayout* createBtnRow(std::initializer_list<Btn> btns);
    QVBoxLayout* createStatusColumn();
    static QHBoxLayout* createToolBarRow(QWidget* bar);
    void setBtnShown(Btn b, bool visible, bool enabled);
    void setBtnEnabled(Btn b, bool enabled);
    void updatePrintHint(int mode);
    // The checks before a previewed file goes to the current printer; false after the one
    // box that names the first failing check.
    bool canSendGcode();
    void clearLayout();
    void applyVisibility(int mode);
    void onInfoSizeChanged(int width);
    void onUpdateMStatusDlgSize();
    static QVBoxLayout* createBtnLblLayout(ImgPushBtn* btn, QLabel* caption);

    EditMenu* m_editMenu;
    HideHeightWgt* m_hideHeight;
    GlayerWgt* m_layer;
    GinfoDlg* m_info;
    SupportMenu* m_supportMenu;
    PrimeTowerMenu* m_primeTowerMenu;
    // Children of the main window, which may go first.
    QPointer<SupportOptDlg> m_supportOptDlg;
    QPointer<PrimeTowerOptDlg> m_primeTowerOptDlg;
    LHeightColorWgt* m_lheightLegend;
    LHeightEditWgt* m_lheightEdit;
    std::array<ImgPushBtn*, BtnCount> m_btns{};
    std::array<QLabel*, BtnCount> m_lbls{};
    MultiMStatusDlg* m_statusList;
    StatusBar* m_statusBar;

    bool m_editingAllowed = true;
    QVBoxLayout* m_main = nullptr;
    // Keeps the preview's buttons centred between the layer slider and the information
    // panel; only in the preview's arrangement.
    QSpacerItem* m_infoSpacer = nullptr;
    // Keeps the support buttons centred against the clip-height widget; only in support
    // editing.
    QSpacerItem* m_clipSpacer = nullptr;
    // The status list's column in the current arrangement, whose height it may take.
    QLayout* m_statusLayout = nullptr;
};
