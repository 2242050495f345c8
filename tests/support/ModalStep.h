#pragma once

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QScopeGuard>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>

namespace quorvel::test {

// Acts on our next modal dialog once it is open. Whatever the step leaves open is
// cancelled, so that a failed check inside the step never leaves the test in exec();
// whether it was left open is recorded first.
class ModalStep
{
public:
    explicit ModalStep(std::function<void(QDialog&)> step) : step_(std::move(step))
    {
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] { run(); });
        poll_.start(5);
    }
    [[nodiscard]] bool ran() const { return ran_; }
    // Whether the step left the dialog open (it was cancelled then).
    [[nodiscard]] bool leftOpen() const { return leftOpen_; }

private:
    void run()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        poll_.stop();
        ran_ = true;
        const auto cancel = qScopeGuard([this, dialog] {
            leftOpen_ = dialog->isVisible();
            if (leftOpen_)
                dialog->reject();
        });
        step_(*dialog);
    }

    std::function<void(QDialog&)> step_;
    QTimer poll_;
    bool ran_ = false;
    bool leftOpen_ = false;
};

// The named control of a window; a missing one ends the test at once.
template <typename Widget> Widget* control(const QWidget& parent, const QString& name)
{
    auto* widget = parent.findChild<Widget*>(name);
    if (widget == nullptr)
        qFatal("no control %s", qPrintable(name));
    return widget;
}

// Every window a test opened has been closed again.
inline void verifyNoWindowLeftOpen()
{
    for (const QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY2(!widget->isVisible(), qPrintable(widget->objectName()));
}

// The texts of a drop-down's items, in order.
inline QStringList items(const QComboBox* box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result.append(box->itemText(i));
    return result;
}

} // namespace quorvel::test
