#include "overlay/PrimeTowerOptDlg.h"

#include "back/GraphMgr.h"
#include "back/TextMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/DataMgr.h"
#include "widgets/ClampSpin.h"

#include <QGridLayout>
#include <QLabel>

namespace {

QString text(int id) { return TextMgr::ts(TextId{id}); }
GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }

} // namespace

PrimeTowerOptDlg::PrimeTowerOptDlg()
    : m_sizeLbl(new QLabel), m_size(new ClampSpin), m_thicknessLbl(new QLabel), m_thickness(new ClampSpin)
{
    const QString mm = QStringLiteral("mm");
    m_size->init(CfgPrimeTower::minSize, CfgPrimeTower::maxSize, 5, 1, mm);
    m_size->setObjectName(QStringLiteral("size"));
    m_thickness->init(CfgPrimeTower::minThickness, ConfigMgr::maxTowerWall(m_size->value()), 1, 1, mm);
    m_thickness->setObjectName(QStringLiteral("thickness"));
    onSizeValueChanged(m_size->value());
    translate();
    setupLayout();
    connect(m_size, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &PrimeTowerOptDlg::onSizeValueChanged);
    finishSetup();
}

void PrimeTowerOptDlg::translate()
{
    setWindowTitle(text(435));
    m_saveBtn.setText(text(159));
    m_sizeLbl->setText(TextMgr::getAppendColon(TextId{436}));
    m_thicknessLbl->setText(TextMgr::getAppendColon(TextId{437}));
}

void PrimeTowerOptDlg::setupLayout()
{
    auto* grid = new QGridLayout(&m_frame);
    grid->setColumnStretch(0, 4);
    grid->setColumnStretch(1, 6);
    grid->addWidget(m_sizeLbl, 0, 0);
    grid->addWidget(m_size, 0, 1);
    grid->addWidget(m_thicknessLbl, 1, 0);
    grid->addWidget(m_thickness, 1, 1);
}

void PrimeTowerOptDlg::relayout() { adjustSize(); }

int PrimeTowerOptDlg::exec()
{
    const CfgPrimeTower& cfg = Singleton<ConfigMgr>::instance()->m_primeTower;
    m_size->setValue(cfg.size); // first: it sets the thickness's range
    m_thickness->setValue(cfg.thickness);
    facade()->showPreviewPrimeTower(false);
    return QDialog::exec();
}

// The settings keep the same limit: a wall of exactly half would change at the next start.
// A thickness above the new maximum is lowered for as long as the size asks it.
void PrimeTowerOptDlg::onSizeValueChanged(double size)
{
    m_thickness->follow(CfgPrimeTower::minThickness, ConfigMgr::maxTowerWall(size),
                        TextMgr::ts(TextId{436}));
}

// Nothing is stored until OK.
void PrimeTowerOptDlg::onSetDef()
{
    const CfgPrimeTower& factory = Singleton<DataMgr>::instance()->m_primeTowerCfg;
    m_size->setValue(factory.size);
    m_thickness->setValue(factory.thickness);
}

void PrimeTowerOptDlg::onOk()
{
    commitTypedValues();
    // The document would not take the new tower while a task holds it.
    if (refuseWhileDocumentBusy())
        return;
    CfgPrimeTower& cfg = Singleton<ConfigMgr>::instance()->m_primeTower;
    cfg.size = m_size->value();
    cfg.thickness = m_thickness->value();
    // What is stored is what the next opening shows, with no note of a value it replaced.
    m_thickness->settle();
    ConfigMgr::syncPrimeTower();
    facade()->syncPrimeTowerConfig();
    accept();
}
