// What assistive technology is told of the program's own controls: roles,
// names, and the link's action.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDialog>
#include <QMenu>

#include "common/QtApp.h"
#include "platform/ui/Image.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/Panel.h"

using namespace platform;

namespace {

// A window class of its own, made straight from QWidget, like a form.
class TPlainForm : public QWidget {
    Q_OBJECT
};

// The controls share one table with plain Qt widgets, so a role meant for the program's own
// classes that spread to a bare child, a dialog or a menu fails here too.
TEST(Accessibility, RolesNamesAndTheLinksJumpAction)
{
    EnsureQtApp();
    TPlainForm form;
    form.setWindowTitle(QStringLiteral("Погода"));
    auto* panel = new TPanel(&form);
    auto* image = new TImage(panel);
    image->setAccessibleName(QStringLiteral("Информер погоды"));
    // Both this child and its parent live on the stack, so the child has to be declared after the
    // form: it is destroyed first and leaves the form's child list. The other way round, the form
    // would delete a stack object.
    QWidget child(&form);
    QDialog dialog;
    QMenu menu;
    auto* link = new TLinkLabel(QStringLiteral("г.Вельмирска"), &form);
    int clicks = 0;
    link->OnClick = [&](QObject*) { ++clicks; };

    struct TCase {
        const char* Name;
        QObject* Object;
        QAccessible::Role Role;
        const char* AccessibleName;
    };
    // Nothing has set a name on the link, so the one expected is its own text.
    const TCase cases[] = {
        {"a form window", &form, QAccessible::Window, "Погода"},
        {"a panel", panel, QAccessible::Pane, ""},
        {"an image", image, QAccessible::Graphic, "Информер погоды"},
        {"a link", link, QAccessible::Link, "г.Вельмирска"},
        {"a plain child widget keeps Qt's role", &child, QAccessible::Client, ""},
        {"so does Qt's own dialog", &dialog, QAccessible::Dialog, ""},
        {"and Qt's own menu", &menu, QAccessible::PopupMenu, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.Object);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), c.Role);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.AccessibleName));
    }

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(link);
    EXPECT_TRUE(iface->state().focusable);
    QAccessibleActionInterface* actions = iface->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QStringLiteral("jump")))
        << actions->actionNames().join(',').toStdString();
    // No event loop runs before the count is checked, so OnClick must be called before doAction
    // returns.
    actions->doAction(QStringLiteral("jump"));
    EXPECT_EQ(clicks, 1);
    // A name that is set takes precedence over the text, and the interface obtained before the
    // change must report it.
    link->setAccessibleName(QStringLiteral("Сайт города"));
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Сайт города"));
}

}  // namespace

#include "accessibility_test.moc"
