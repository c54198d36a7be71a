// The machine information dialog follows the current printer.
#include "PrinterUiTestSupport.h"
#include "../LocaleScope.h"

#include "printerui/MInfoDlg.h"

#include <QLabel>

namespace {

class MInfoDlgTest : public PrinterUiTest
{
protected:
    // The value next to a caption.
    QString valueOf(int captionId)
    {
        const QString caption = TextMgr::getAppendColon(TextId{captionId});
        const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
        for (int i = 0; i + 1 < labels.size(); ++i)
            if (labels[i]->text() == caption)
                return labels[i + 1]->text();
        return QStringLiteral("<none>");
    }

    MInfoDlg dlg{nullptr};
};

} // namespace

TEST_F(MInfoDlgTest, ShowsTheCurrentPrinterAndClosesWithTheLast)
{
    TcpPrinter kiv2("Kay"), oskaru("Oscar", comsim::Model::OskaruIII);
    const int k = openUp(kiv2);
    const int o = openUp(oskaru);
    ASSERT_EQ(connections()->getCurrentConnection(), k);

    QString size, name, tools, sizeAfter, nameAfter;
    int result = -1;
    {
        ModalAnswer open(onDialog<MInfoDlg>([&](MInfoDlg*) {
            size = valueOf(387);
            name = valueOf(384);
            tools = valueOf(388);
            connections()->setCurrentConnection(o);
            sizeAfter = valueOf(387);
            nameAfter = valueOf(384);
            closeAllAndWait();
        }));
        result = dlg.exec();
    }
    EXPECT_EQ(size, QStringLiteral("X 280MM, Y 250MM, Z 300MM"));
    EXPECT_EQ(name, QStringLiteral("Kay"));
    EXPECT_EQ(tools, QStringLiteral("1"));
    EXPECT_EQ(sizeAfter, QStringLiteral("X 150MM, Y 150MM, Z 150MM")) << "150.0 reads 150";
    EXPECT_EQ(nameAfter, QStringLiteral("Oscar"));
    EXPECT_EQ(result, QDialog::Rejected) << "closed by the last disconnect";
    EXPECT_FALSE(dlg.isVisible());
}

// Under a locale of digits of its own, the printer's numbers are written in them.
TEST_F(MInfoDlgTest, NumbersAreInTheLocalesDigits)
{
    const LocaleScope arabic(QLocale(QLocale::Arabic, QLocale::Egypt));
    TcpPrinter kiv2("Kay");
    openUp(kiv2);
    QString size, tools;
    {
        ModalAnswer open(onDialog<MInfoDlg>([&](MInfoDlg* shown) {
            size = valueOf(387);
            tools = valueOf(388);
            shown->reject();
        }));
        dlg.exec();
    }
    EXPECT_EQ(size, QString::fromUtf8("X ٢٨٠MM, Y ٢٥٠MM, Z ٣٠٠MM"));
    EXPECT_EQ(tools, QString::fromUtf8("١"));
}

// Nor do they steer the display: a right-to-left override and a bell are left out.
TEST_F(MInfoDlgTest, PrinterTextsAreNotMarkup)
{
    TcpPrinter p("<b>Bold</b> \xE2\x80\xAEgnp.exe\a");
    openUp(p);
    const QString shown = QStringLiteral("<b>Bold</b> gnp.exe");
    EXPECT_EQ(valueOf(384), shown);
    for (QLabel* l : dlg.findChildren<QLabel*>())
        if (l->text() == shown)
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
}
