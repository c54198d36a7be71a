#pragma once

#include "../LanguageFiles.h"
#include "../ModalAnswer.h"
#include "../TestApplication.h"
#include "../WaitUntil.h"

#include "back/Application.h"
#include "back/GraphMgr.h"
#include "back/LoadDlgMgr.h"
#include "back/TaskMgr.h"
#include "back/TextMgr.h"
#include "back/UiStateMgr.h"
#include "settings/ConfigMgr.h"
#include "settings/PathMgr.h"
#include "back/tasks/TaskBase.h"
#include "overlay/OverlayMenu.h"
#include "view/GraphicsView.h"

#include "PrintFileFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <ostream>
#include <string>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Language files of the test program's own.
inline LanguageFiles& testLanguages()
{
    static LanguageFiles files;
    return files;
}

// The application on the X server of the test script, and the 3D view that makes the
// document's OpenGL context and starts the task thread; made once per process.
inline GraphicsView& theView()
{
    static GraphicsView* view = [] {
        testApplication<Application>("overlay_gl_tests", false);
        Singleton<PathMgr>::instance()->m_dataDir = testLanguages().dir();
        auto* v = new GraphicsView;
        v->setFixedSize(480, 360);
        v->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v));
        return v;
    }();
    return *view;
}

inline QString text(int id) { return TextMgr::ts(TextId{id}); }
inline GraphMgr* facade() { return Singleton<GraphMgr>::instance(); }
inline UiStateMgr* uiState() { return Singleton<UiStateMgr>::instance(); }
inline TaskMgr* tasks() { return Singleton<TaskMgr>::instance(); }

// The texts of a widget's labels that are not hidden, in order.
inline QStringList shownTexts(QWidget& w)
{
    QStringList texts;
    for (QLabel* l : w.findChildren<QLabel*>())
        if (!l->isHidden())
            texts << l->text();
    return texts;
}

inline void switchLanguage(const QString& code)
{
    Singleton<ConfigMgr>::instance()->language = code;
    TextMgr::retranslate();
    QCoreApplication::processEvents();
}

// A text typed into a field under a locale, what the field shows once confirmed and where
// the slider beside it then stands.
struct TypedInLocale
{
    QLocale::Language language;
    const char* typed;
    const char* field;
    int slider;
};

// The document empty, in model editing, with the first font preset; files of the test's
// own in a folder it removes.
class OverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theView();
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
        uiState()->setUiMode(0, nullptr);
        uiState()->setFontSize(0, nullptr);
        facade()->newProj();
        facade()->clearUndoStack();
    }

    QString write(const QString& name, const std::string& bytes) const
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes.data(), qint64(bytes.size()));
        return path;
    }

    // A box from height `bottom` to `top`, as a text mesh file.
    QString box(double bottom, double top, const QString& name = "box.stl") const
    {
        const double z[2] = {bottom, top};
        QByteArray stl = "solid box\n";
        const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                  {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
        for (const auto& f : faces) {
            stl += " facet normal 0 0 0\n  outer loop\n";
            for (int c : f)
                stl += QByteArray("   vertex ") + QByteArray::number(c & 1 ? 10 : 0) + ' '
                       + QByteArray::number(c & 2 ? 10 : 0) + ' ' + QByteArray::number(z[c >> 2], 'f', 4) + '\n';
            stl += "  endloop\n endfacet\n";
        }
        stl += "endsolid box\n";
        return write(name, stl.toStdString());
    }

    // G-code of `layers` square layers 0.2 mm apart, with the header comments given.
    static std::string squares(int layers, const std::string& comments = std::string())
    {
        std::string g = comments + ";layer:0.2\n";
        double e = 0;
        for (int l = 1; l <= layers; ++l) {
            g += "G1 Z" + std::to_string(0.2 * l) + " F600\nG1 X0 Y0\n";
            for (const char* corner : {"X20 Y0", "X20 Y20", "X0 Y20", "X0 Y0"})
                g += std::string("G1 ") + corner + " E" + std::to_string(e += 1) + "\n";
        }
        return g;
    }

    // A printer file whose header gives the time in seconds and the lengths in mm.
    QString printFile(int layers, std::uint32_t seconds, std::uint32_t rightMm, std::uint32_t leftMm,
                      const std::string& comments = std::string(), const QString& name = "print.gx") const
    {
        return write(name, graph::test::gxBytes(squares(layers, comments), seconds, rightMm, leftMm));
    }

    // Opens a file as the menus do and waits until it is in the document.
    void open(const QString& path)
    {
        ModalAnswer onPlate(ModalAnswer::press(QMessageBox::No));
        ASSERT_TRUE(Singleton<LoadDlgMgr>::instance()->loadFile(path));
        ASSERT_TRUE(waitUntil([] { return !tasks()->isBusy(); }));
        QCoreApplication::processEvents();
    }

    // Opens a printer file into the preview.
    void preview(const QString& path)
    {
        open(path);
        ASSERT_TRUE(waitUntil([] { return uiState()->uiMode() == 1; }));
    }

    QTemporaryDir m_dir;
};

// An overlay panel of its own, shown, with the add tool of support editing; model editing
// again afterwards.
class PanelTest : public OverlayTest
{
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        qRegisterMetaType<TaskBase*>("TaskBase*");
        uiState()->setSupportEditMode(0, nullptr);
        menu = std::make_unique<OverlayMenu>();
        menu->resize(1000, 700);
        menu->show();
    }
    void TearDown() override
    {
        menu.reset();
        uiState()->setUiMode(0, nullptr);
        uiState()->setSupportEditMode(0, nullptr);
    }

    std::unique_ptr<OverlayMenu> menu;
};
