// The frame drawn around pictures of windows, and the session's runtime folder.
#include "platform/qt/QtWindowFrame.h"
#include "platform/qt/QtModalDriver.h"
#include "platform/qt/QtRuntimeFolder.h"
#include "testing/qt/QtFixtures.h"

#include <QApplication>
#include <QStandardPaths>

#include <sys/stat.h>

#include <gmock/gmock.h>

using namespace kv;
using kv::qt::TFrameButton;
using ::testing::ElementsAreArray;

namespace {

// The fixture adds nothing of its own; each test gets only the base QtTest setup and teardown.
class QtWindowFrameTest : public kvqt::QtTest {};

// Table test in which each row gives a set of window flags and the title-bar buttons expected for
// them, in order.
TEST_F(QtWindowFrameTest, TheButtonsAreThoseTheWindowFlagsAskFor) {
    using B = TFrameButton;
    // With CustomizeWindowHint, only the buttons whose hints are given explicitly appear, so the
    // row with custom alone expects no buttons.
    const Qt::WindowFlags custom = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    struct Case {
        Qt::WindowFlags flags;
        std::vector<B> buttons;
    };
    const Case cases[] = {
        {Qt::Window, {B::Minimize, B::Maximize, B::Close}},
        {Qt::Dialog, {B::Close}},
        {Qt::Tool, {B::Close}},
        {Qt::Window | custom, {}},
        {Qt::Window | custom | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint,
         {B::Maximize, B::Close}},
        {qt::MessageBoxFlags(), {B::Close}},
    };
    for (const Case& c : cases) {
        // Each window is a top-level widget with the row's flags and is never shown; the frame is
        // computed from the flags and the title only.
        QWidget window(nullptr, c.flags);
        window.setWindowTitle("Returns");
        const qt::TWindowFrame frame = qt::FrameOf(window);
        EXPECT_TRUE(frame.Framed()) << c.flags;
        EXPECT_GT(frame.titleHeight, 0) << c.flags;
        EXPECT_EQ(frame.caption, "Returns");
        EXPECT_THAT(frame.buttons, ElementsAreArray(c.buttons)) << c.flags;
    }
    // A frameless top-level window and a child widget both yield no frame.
    EXPECT_FALSE(qt::FrameOf(QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)).Framed());
    QWidget parent;
    EXPECT_FALSE(qt::FrameOf(QWidget(&parent)).Framed());
}

// Uses a 120 by 40 green client picture to check where the frame puts the client and how the
// caption changes the title bar.
TEST_F(QtWindowFrameTest, APictureShowsTheClientInsideTheFrameWithTheCaptionOnTheTitleBar) {
    QWidget window;
    QPixmap client(120, 40);
    client.fill(Qt::green);
    auto titleBar = [&](const QString& caption) {
        window.setWindowTitle(caption);
        const qt::TWindowFrame frame = qt::FrameOf(window);
        const QImage image = qt::FramedWindowImage(window, client);
        // The image takes the framed size, the client rectangle's corners are green, and pixel (0,
        // 0) belongs to the frame, not the client.
        EXPECT_EQ(image.size(), frame.FramedSize(client.size()));
        const QRect inside = frame.ClientRect(client.size());
        EXPECT_EQ(image.pixelColor(inside.topLeft()), QColor(Qt::green));
        EXPECT_EQ(image.pixelColor(inside.bottomRight()), QColor(Qt::green));
        EXPECT_NE(image.pixelColor(0, 0), QColor(Qt::green));
        // The caption's part of the title bar, left of the buttons.
        return image.copy(frame.border, frame.border, 60, frame.titleHeight);
    };
    const QImage withCaption = titleBar("Purchase returns");
    const QImage otherCaption = titleBar("Serial numbers");
    const QImage blank = titleBar(" ");
    // A caption of a single space serves as the blank baseline, so any difference must come from
    // drawn caption text.
    EXPECT_NE(withCaption, blank);
    EXPECT_NE(withCaption, otherCaption);

    window.setWindowFlag(Qt::FramelessWindowHint);
    // A frameless window's picture is just the client, with no border or title bar added.
    EXPECT_EQ(qt::FramedWindowImage(window, client).size(), client.size());
}

// Returns "<unset>" when the variable is absent, which keeps that case distinct from an empty
// value.
std::string RuntimeVariable() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    return value ? value : "<unset>";
}

// Saves the variable and unsets it. The scope must then create a directory with mode 0700, owned
// by the effective user, and point both the variable and Qt's runtime location at it. An inner
// scope leaves the existing folder alone. When the outer scope ends, the variable must be unset
// again and the folder removed.
TEST_F(QtWindowFrameTest, WithoutARuntimeFolderTheSessionGivesQtAPrivateOne) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous = saved ? saved : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::path made;
    {
        const qt::TRuntimeFolderScope scope;
        made = scope.Folder();
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(RuntimeVariable(), made.string());
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // Masking with 0777 keeps only the permission bits; 0700 means read, write and execute for
        // the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                  QString::fromStdString(made.string()));
        {
            const qt::TRuntimeFolderScope inner; // one is set: left alone
            EXPECT_TRUE(inner.Folder().empty());
        }
        EXPECT_EQ(RuntimeVariable(), made.string());
    }
    EXPECT_EQ(RuntimeVariable(), "<unset>");
    EXPECT_FALSE(std::filesystem::exists(made));
    // The previous value is restored only if one existed before the test, so a variable that was
    // unset stays unset.
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
}

} // namespace
