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
    EXPECT_EQ(size, QStringLiteral("X 280 mm, Y 250 mm, Z 300 mm"));
    EXPECT_EQ(name, QStringLiteral("Kay"));
    EXPECT_EQ(tools, QStringLiteral("1"));
    EXPECT_EQ(sizeAfter, QStringLiteral("X 150 mm, Y 150 mm, Z 150 mm")) << "150.0 reads 150";
    EXPECT_EQ(nameAfter, QStringLiteral("Oscar"));
    EXPECT_EQ(result, QDialog::Rejected) << "closed by the last disconnect";
    EXPECT_FALSE(dlg.isVisible());
}

// Under a locale of digits of its own, the printer's numbers are written in them, the unit in
// small letters as in every other.
TEST_F(MInfoDlgTest, NumbersAreInTheLocalesDigits)
{
    const struct
    {
        QLocale locale;
        const char *size, *tools;
    } rows[] = {
        {QLocale(QLocale::Arabic, QLocale::Egypt), "X ٢٨٠ mm, Y ٢٥٠ mm, Z ٣٠٠ mm", "١"},
        {QLocale(QLocale::Persian, QLocale::Iran), "X ۲۸۰ mm, Y ۲۵۰ mm, Z ۳۰۰ mm", "۱"},
    };
    TcpPrinter kiv2("Kay");
    openUp(kiv2);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.locale.name().toStdString());
        const LocaleScope scope(r.locale);
        QString size, tools;
        {
            ModalAnswer open(onDialog<MInfoDlg>([&](MInfoDlg* shown) {
                // Written anew, as when the printer's data comes, in the locale of now.
                dlg.onComInfoUpdated();
                size = valueOf(387);
                tools = valueOf(388);
                shown->reject();
            }));
            dlg.exec();
        }
        EXPECT_EQ(size, QString::fromUtf8(r.size));
        EXPECT_EQ(tools, QString::fromUtf8(r.tools));
    }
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
