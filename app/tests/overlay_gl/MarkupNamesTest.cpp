// Names and texts from outside in the boxes of the program: a file, a printer, a mail
// server or the content server names itself in markup, with a picture called "zero" in the
// working folder that a box reading the name as markup would load. Each row walks one of
// the program's own ways to such a box; every box on the way must show its text as the
// characters it holds and lay out no picture.
#include "OverlayTestApp.h"
#include "../HttpTestServer.h"
#include "../LabelPictures.h"
#include "../ScopedComEnv.h"
#include "../smtp/ScriptedPeer.h"

#include "back/printer/MultiComMgr.h"
#include "back/tasks/TaskStartPrint.h"
#include "online/CheckUpdateDlg.h"
#include "online/FeedbackDlg.h"
#include "online/SmtpClient.h"
#include "online/UpdateInfoDlg.h"
#include "overlay/StatusBar.h"
#include "printerui/ConnectMgr.h"
#include "printerui/MultiMStatusDlg.h"
#include "slice/SliceDlgAid.h"

#include "Printer.h"
#include "TcpFront.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

const QString kMarkup = QStringLiteral("<img src=zero><b>BOLD");
const QByteArray kMark = QByteArray("\xEF\xBB\xBF") + "APP_INTRO:";

// What one window showed.
struct Shown
{
    QString text;
    bool plain = false; // a message box's text format
    int pictures = 0;   // pictures laid out
};

Shown shownBy(const QLabel& label)
{
    return {label.text(), label.textFormat() == Qt::PlainText, labelPictures(label)};
}

// Notes every message box and release-notes window that comes and closes it: Ok, else No,
// else its first button. A file dialog is given `file` as the name chosen.
class Windows
{
public:
    explicit Windows(QString file = QString())
        : m_file(std::move(file)), m_answer([this](QWidget* w) { return answer(w); })
    {
    }
    const std::vector<Shown>& shown() const { return m_shown; }

private:
    bool answer(QWidget* w)
    {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            m_shown.push_back(shownBy(*box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))));
            QAbstractButton* b = box->button(QMessageBox::Ok);
            b = b ? b : box->button(QMessageBox::No);
            (b ? b : box->buttons().first())->click();
        } else if (auto* notes = qobject_cast<UpdateInfoDlg*>(w)) {
            m_shown.push_back(shownBy(*qobject_cast<QLabel*>(notes->findChild<QScrollArea*>()->widget())));
            notes->reject();
        } else if (auto* files = qobject_cast<QFileDialog*>(w)) {
            files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(m_file);
            static_cast<QDialog*>(files)->accept();
        }
        return false; // the next window is answered too
    }

    QString m_file;
    std::vector<Shown> m_shown;
    ModalAnswer m_answer;
};

struct Row
{
    const char* name;
    std::function<std::vector<Shown>()> walk;
    QString expected; // within the text of one of the windows
};

// The characters a text from outside must not bring to the screen.
bool steersTheDisplay(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        const ushort u = c.unicode();
        return (u < 0x20 && u != '\t' && u != '\n') || (u >= 0x202A && u <= 0x202E)
               || (u >= 0x2066 && u <= 0x2069);
    });
}

class MarkupNamesTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        m_statusList = std::make_unique<MultiMStatusDlg>();
        m_bar = std::make_unique<StatusBar>(m_statusList.get()); // shows the tasks' errors
        Singleton<ConnectMgr>::instance();                       // shows the connections' ends
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(m_dir.filePath(QStringLiteral("zero")), "PNG"));
        m_workDir = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        Singleton<ConfigMgr>::instance()->loadFileDir = m_dir.path();
    }
    void TearDown() override
    {
        QDir::setCurrent(m_workDir);
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Runs `start` and answers the windows that come until `done` and one has come.
    static std::vector<Shown> walk(const std::function<void()>& start, const std::function<bool()>& done,
                                   const QString& file = QString())
    {
        Windows windows(file);
        start();
        EXPECT_TRUE(waitUntil([&] { return done() && !windows.shown().empty(); }, 60000));
        QCoreApplication::processEvents();
        return windows.shown();
    }

    static bool idle() { return !tasks()->isBusy(); }

    // A printer called `name` on loopback, connected; `cut` closes its link after that
    // many bytes of an upload.
    struct NamedPrinter
    {
        explicit NamedPrinter(const QString& name, long long cut = -1) : front(printer)
        {
            printer.set_name(name.toStdString());
            // Each row's printer is another printer: what an upload left open on one is not
            // settled on the next.
            static int made = 0;
            printer.set_serial("MARKUP-" + std::to_string(++made));
            if (cut >= 0)
                front.set_cut({-1, cut});
            MultiComMgr* printers = Singleton<MultiComMgr>::instance();
            printers->openConnection(QStringLiteral("127.0.0.1"), front.port());
            std::vector<int> ids;
            printers->getConnections(ids);
            id = ids.back();
            EXPECT_TRUE(waitUntil([this, printers] { return printers->isUp(id); }));
        }
        ~NamedPrinter()
        {
            MultiComMgr* printers = Singleton<MultiComMgr>::instance();
            printers->closeAllConnection();
            waitUntil([printers] { return printers->getConnectionCnt() == 0; });
        }
        comsim::Printer printer;
        comsim::TcpFront front;
        int id = -1;
    };

    std::unique_ptr<MultiMStatusDlg> m_statusList;
    std::unique_ptr<StatusBar> m_bar;
    QString m_workDir;
};

} // namespace

TEST_F(MarkupNamesTest, EveryBoxShowsAMarkupNameAsTypedAndLoadsNoPicture)
{
    ScopedComEnv env;
    LoadDlgMgr* files = Singleton<LoadDlgMgr>::instance();
    const QString notFolder = write(QStringLiteral("plain.txt"), "a file, not a folder");
    QByteArray shortStl(84, '\0'); // promises triangles, then ends
    shortStl[80] = 100;
    const QString direction = QStringLiteral("Shop \u202Egnp.exe\u202C\a");

    const std::vector<Row> rows = {
        {"load: a damaged mesh", [&] {
             const QString mesh = write(kMarkup + ".stl", shortStl.toStdString());
             return walk([&] { files->openFiles({mesh}); }, idle);
         }, path(kMarkup + ".stl")},
        {"load: a file of no known type", [&] {
             const QString other = write(kMarkup + ".xyz", "x");
             return walk([&] { files->openFiles({other}); }, [] { return true; });
         }, QDir::toNativeSeparators(path(kMarkup + ".xyz"))},
        {"save: a project into a folder that is a file", [&] {
             return walk([&] { files->saveFileAs(); }, idle, notFolder + "/" + kMarkup + ".vxp");
         }, notFolder + "/" + kMarkup + ".vxp"},
        {"upload: a printer that drops the link", [&] {
             NamedPrinter named(kMarkup, 2 * 4112); // after the second block
             const QString print = write("part.gx", "xgcode 1.0\n" + std::string(20 * 4096, 'G'));
             TaskStartPrint upload;
             upload.setArgs(print, named.id);
             return walk([&] { tasks()->doTask(&upload); },
                         [&] { return idle() && !Singleton<MultiComMgr>::instance()->isConnected(named.id); });
         }, kMarkup + " - (IP: 127.0.0.1): "},
        {"connection: a printer that goes away", [&] {
             NamedPrinter named(kMarkup);
             return walk([&] { named.front.stop_listening(); named.front.drop_connection(true); },
                         [&] { return !Singleton<MultiComMgr>::instance()->isConnected(named.id); });
         }, kMarkup + " - (IP: 127.0.0.1)"},
        {"connection: a printer named with direction and control characters", [&] {
             NamedPrinter named(direction);
             return walk([&] { named.front.stop_listening(); named.front.drop_connection(true); },
                         [&] { return !Singleton<MultiComMgr>::instance()->isConnected(named.id); });
         }, QStringLiteral("Shop gnp.exe - (IP: 127.0.0.1)")},
        {"slicing: an output the folder cannot take", [&] {
             QString chosen;
             return walk([&] { Singleton<SliceDlgAid>::instance()->getSaveName(chosen, nullptr); },
                         [] { return true; }, notFolder + "/" + kMarkup + ".gx");
         }, notFolder + "/" + kMarkup + ".gx"},
        {"feedback: a mail server that refuses in markup", [&] {
             ScriptedPeer peer({"554 " + kMarkup.toUtf8() + "\r\n"});
             qputenv("STRATIVO_SMTP_SERVER", peer.address().toUtf8());
             FeedbackDlg form(nullptr);
             qunsetenv("STRATIVO_SMTP_SERVER");
             return walk([&] { form.exec(); }, [] { return true; });
         }, "554 " + kMarkup},
        {"update: notes in markup with a NUL", [&] {
             HttpTestServer content;
             content.serveContent();
             content.route("/n/Strativo_99.0_en_US.intro",
                           HttpTestServer::ok(kMark + kMarkup.toUtf8() + QByteArray("\0 and more", 10)));
             content.route("/c/appInfo1",
                           HttpTestServer::ok("mac64Ver=99.0\nmac64Url=https://get.strativo.invalid/\nintroUrl="
                                              + content.url("/n/Strativo_").toLatin1() + "99.0_en_US.intro\n"));
             CheckUpdateDlg check(nullptr);
             const std::vector<Shown> shown = walk([&] { check.exec(); }, [] { return true; });
             check.exitThread(5000);
             return shown;
         }, QStringLiteral("&lt;img src=zero&gt;<b>BOLD and more")}, // bold is a tag notes may use
    };

    ConfigMgr* config = Singleton<ConfigMgr>::instance();
    config->language = QStringLiteral("en_US");
    config->autoCheckUpdate = false;
    config->imaginaryVer = QString::fromLatin1(ConfigMgr::s_version);
    for (const Row& row : rows) {
        const std::vector<Shown> shown = row.walk();
        bool named = false;
        for (const Shown& s : shown) {
            named = named || s.text.contains(row.expected);
            EXPECT_EQ(s.pictures, 0) << row.name << ": " << s.text.toStdString();
            EXPECT_FALSE(steersTheDisplay(s.text)) << row.name;
        }
        EXPECT_TRUE(named) << row.name << ": " << (shown.empty() ? "no window" : shown.back().text.toStdString());
        // Only the release notes are rich text, rebuilt before they are laid out.
        const bool notes = QString(row.name).startsWith("update");
        for (const Shown& s : shown)
            EXPECT_TRUE(notes || s.plain) << row.name << ": " << s.text.toStdString();
    }
}
