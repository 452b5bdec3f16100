// The keyboard on the focused "Погода" button: Return, keypad Enter and
// Space press it and start a fetch; other keys do not.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QUrl>

#include <memory>
#include <string>

#include "app/Unit1.h"
#include "common/QtApp.h"
#include "common/TestFiles.h"
#include "net/support/RawServer.h"
#include "platform/net/HttpClient.h"

using testing_support::TRawServer;

namespace {

// sendEvent delivers synchronously, so whatever the key sets off in the widget's handler has run
// by the time this returns.
void sendKey(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent event(type, key, modifiers, text);
    QCoreApplication::sendEvent(to, &event);
}

TEST(ButtonKeys, ReturnEnterAndSpaceOnTheFocusedButtonStartAFetch)
{
    EnsureQtApp();
    // Named for the process: other runs of the suite may share the machine.
    const std::string name = "button_keys_test_" + std::to_string(QCoreApplication::applicationPid());
    TempDir dir(name.c_str());
    const auto here = std::filesystem::current_path();
    // The picture is stored in the current directory, so the test moves into its own folder before
    // the form exists.
    std::filesystem::current_path(dir.path);
    // Both are globals that outlive the form; they are emptied here and again at the end so that
    // no state passes between tests.
    PictureDirectory.clear();
    WrittenPictureFile.clear();
    {
        // One answer per expected fetch, each with its own body, so the stored file tells which
        // answer was written last. Declared before the form, the server is destroyed after it.
        TRawServer server({TRawServer::Whole(Answer200("one")), TRawServer::Whole(Answer200("two")),
                           TRawServer::Whole(Answer200("three"))});
        auto form = std::make_unique<TForm1>();
        form->IdHTTP1->MapToLoopback(QUrl(QString::fromLatin1(InformerUrl)).host().toStdString(), 80, server.Port());
        form->show();
        form->activateWindow();
        form->Button1->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), form->Button1);

        struct Case {
            const char* name;
            int key;
            Qt::KeyboardModifiers modifiers;
            const char* text;
            // Running total, not a count per key: the server is shared by all cases, so the order
            // of the rows matters and the last two stay at 3.
            std::size_t requestsAfter;
        };
        const Case cases[] = {
            {"Return", Qt::Key_Return, Qt::NoModifier, "\r", 1},
            {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", 2},
            {"Space", Qt::Key_Space, Qt::NoModifier, " ", 3},
            {"a letter", Qt::Key_A, Qt::NoModifier, "a", 3},
            {"Escape", Qt::Key_Escape, Qt::NoModifier, "", 3},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_EQ(focused, form->Button1);
            sendKey(focused, QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
            // A Qt button clicks on the release of Space, not on its press, so every case needs
            // both events.
            sendKey(focused, QEvent::KeyRelease, c.key, c.modifiers, QString::fromLatin1(c.text));
            QApplication::processEvents();
            EXPECT_EQ(server.Requests().size(), c.requestsAfter);
        }
        // The third body shows that each fetch replaced the file before it.
        EXPECT_EQ(ReadFile(dir.path / "gis.png"), "three");
        EXPECT_EQ(PictureDirectory, dir.path.string());
    }
    PictureDirectory.clear();
    WrittenPictureFile.clear();
    std::filesystem::current_path(here);
}

}  // namespace
