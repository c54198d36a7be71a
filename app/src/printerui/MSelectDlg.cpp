/*
 * Offers the catalogue's machines in a list and stores the chosen one in UiStateMgr. Each entry
 * carries its machine id as item data, which the constructor uses to preselect the stored machine
 * and onOk() reads back.
 */
#include "printerui/MSelectDlg.h"

#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"
#include "utils/Utils.h"

#include <QBoxLayout>

MSelectDlg::MSelectDlg(QWidget* parent) : ConfigDlg(parent)
{
    for (const DatMachine& machine : Singleton<DataMgr>::instance()->m_machines)
        m_machineBox.addItem(machine.name, machine.id);
    // findData() gives -1 for an id that is not in the catalogue; the first machine then stays
    // selected.
    const int stored = m_machineBox.findData(Singleton<UiStateMgr>::instance()->machineId());
    if (stored >= 0)
        m_machineBox.setCurrentIndex(stored);
    m_noteLbl.setWordWrap(true);
    translate();
    setupLayout();
    connect(&m_okBtn, &QPushButton::clicked, this, &MSelectDlg::onOk);
}

void MSelectDlg::onOk()
{
    const QVariant id = m_machineBox.currentData();
    // With an empty list the data is invalid, so no id is set, but the dialog still closes as
    // accepted.
    if (id.isValid())
        Singleton<UiStateMgr>::instance()->setMachineId(id.toInt(), this);
    accept();
}

void MSelectDlg::translate()
{
    setWindowTitle(TextMgr::ts(TextId{25}));
    m_typeLbl.setText(TextMgr::getAppendColon(TextId{214}));
    // One and a half times the font's pixel size: 14 gives 21.
    const int lineHeight = Singleton<UiStateMgr>::instance()->fontPixels()[0] * 3 / 2;
    m_noteLbl.setText(QStringLiteral("<style>p{line-height:%1px}</style><p>%2</p>")
                          .arg(QString::number(lineHeight), TextMgr::ts(TextId{505})));
}

void MSelectDlg::setupLayout()
{
    m_cancelBtn.hide();
    m_saveBtn.hide();
    auto* layout = new QVBoxLayout(&m_frame);
    layout->addLayout(Utils::newWgtsLayout(&m_typeLbl, &m_machineBox, QBoxLayout::LeftToRight));
    layout->addWidget(&m_noteLbl);
    const int font = Singleton<ConfigMgr>::instance()->fontSize;
    setMinimumWidth(font == 0 ? 400 : font == 1 ? 600 : 800);
}

// Measured here, once the application's style sheet has given the label its font.
void MSelectDlg::showEvent(QShowEvent* e)
{
    m_typeLbl.ensurePolished();
    Utils::alignWgts(&m_typeLbl, nullptr);
    ConfigDlg::showEvent(e);
}
