#include "platform/ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "platform/ui/Image.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/Panel.h"

namespace platform {

namespace {

// AT-SPI's name for following a link; screen readers offer it on a link.
const QString& JumpAction()
{
    static const QString name = QStringLiteral("jump");
    return name;
}

class TAccessibleLink : public QAccessibleWidget {
public:
    explicit TAccessibleLink(TLinkLabel* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? link()->text() : name;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }

    // "jump" first, for AT-SPI; Qt's press action too, which UI Automation
    // offers as the link's Invoke.
    QStringList actionNames() const override
    {
        QStringList names{JumpAction(), pressAction()};
        names += QAccessibleWidget::actionNames();
        return names;
    }

    QString localizedActionName(const QString& action) const override
    {
        if (action == JumpAction() || action == pressAction()) return QStringLiteral("Перейти");
        return QAccessibleWidget::localizedActionName(action);
    }

    QString localizedActionDescription(const QString& action) const override
    {
        if (action == JumpAction() || action == pressAction()) return QStringLiteral("Открыть ссылку");
        return QAccessibleWidget::localizedActionDescription(action);
    }

    void doAction(const QString& action) override
    {
        if ((action == JumpAction() || action == pressAction()) && widget()->isEnabled())
            link()->Click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TLinkLabel* link() const { return static_cast<TLinkLabel*>(widget()); }
};

// A window class of the program's own made straight from QWidget (a form):
// Qt describes a plain widget as a filler whether or not it is a window.
// Qt's own classes (their names begin with Q) keep Qt's roles: QDialog and
// QMenu, say, are made straight from QWidget too.
bool IsFormWindow(const QWidget& widget)
{
    const QMetaObject* meta = widget.metaObject();
    return widget.isWindow() && meta->superClass() == &QWidget::staticMetaObject && meta->className()[0] != 'Q';
}

QAccessibleInterface* DescribeControl(const QString&, QObject* object)
{
    // Asked with each class of the object's, most derived first, before Qt
    // answers for its own base classes.
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* link = qobject_cast<TLinkLabel*>(widget)) return new TAccessibleLink(link);
    if (qobject_cast<TImage*>(widget)) return new QAccessibleWidget(widget, QAccessible::Graphic);
    if (qobject_cast<TPanel*>(widget)) return new QAccessibleWidget(widget, QAccessible::Pane);
    if (IsFormWindow(*widget)) return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

}  // namespace

void InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(DescribeControl);
        return true;
    }();
    (void)installed;
}

}  // namespace platform
