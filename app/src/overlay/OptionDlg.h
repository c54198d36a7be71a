#pragma once

#include "widgets/ConfigDlg.h"

// Base of the support and prime-tower option dialogs, which sit on the main window: OK
// stores and applies, Cancel closes, the third button puts the factory defaults into the
// fields. The first showing after construction, a language change or a font change lays the
// dialog out again, as its texts and fonts may have grown.
class OptionDlg : public ConfigDlg
{
    Q_OBJECT

public:
    OptionDlg();

public slots:
    void onFontSizeChanged(int size);
    virtual void onOk() = 0;
    virtual void onSetDef() = 0;

protected:
    // Ends the derived constructor, once its fields exist and are laid out.
    void finishSetup();
    // What a value typed but not yet confirmed becomes, before OK reads the fields.
    void commitTypedValues();
    // True, after telling the user, while a task holds the document.
    bool refuseWhileDocumentBusy();

    virtual void translate() = 0;
    // The layout work due at a showing.
    virtual void relayout() = 0;

    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    bool m_layoutDue = true;
};
