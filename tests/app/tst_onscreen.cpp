// What the operator sees on each skin the program ships: a clear frame on the control that
// has the focus, the focused row of the machine list apart from one merely selected, the
// list's heading painted to its right edge, and the arrows of the history's date boxes.
#include "ColourContrast.h"
#include "Desk.h"
#include "KeyboardWalk.h"
#include "ModalStep.h"
#include "ShippedSkins.h"
#include "TestProgramDir.h"
#include "app/MainWindow.h"
#include "platform/Gbk.h"
#include "platform/SkinFile.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace quorvel;
using namespace Qt::StringLiterals;

using test::contrast;
using test::control;
using test::Desk;

namespace {

// The middle of each side of `rect`, `inset` pixels inside it.
QList<QPoint> sideMiddles(const QRect& rect, int inset)
{
    const QPoint centre = rect.center();
    return {QPoint(centre.x(), rect.top() + inset), QPoint(centre.x(), rect.bottom() - inset),
            QPoint(rect.left() + inset, centre.y()), QPoint(rect.right() - inset, centre.y())};
}

} // namespace

class TestOnScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestProgramDir> dir;
    std::unique_ptr<Desk> desk;

    // The window on `skin` as the program applies it (the style sheet on the whole program,
    // the colour painted on the main window), 老板 logged in.
    void openOn(const QString& skin)
    {
        const std::optional<SkinFile> read = SkinFile::read(skin);
        QVERIFY(read.has_value());
        qApp->setStyleSheet(read->styleSheet());
        desk->skins.colour = QColor(QRgb(read->background()));
        QVERIFY(QDir(dir->path()).mkpath(u"Skins"_s));
        QVERIFY(QFile::copy(skin, dir->filePath(u"Skins/mxskin21.skn"_s)));
        const std::optional<QByteArray> settings =
            Gbk::encode(u"[基本]\r\n名称=星光网吧\r\n机器=20\r\n[费率]\r\n最小费率=2\r\n"
                        u"最小时间=60\r\n类型=1\r\n"_s);
        QVERIFY(settings.has_value());
        QVERIFY(dir->writeFile(u"mine.ini"_s, *settings));
        desk->open();
        QVERIFY(desk->userFile.SeedDefaultAccounts({u"老板"_s},
                                                   {u"21232f297a57a5a743894a0e4a801fc3"_s},
                                                   {u"管理员"_s}, {u"管理员"_s}, {u"真"_s}));
        QVERIFY(desk->userFile.LoadOperators() == 1);
        desk->CurrentOperator = u"老板"_s;
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QVERIFY(test::focusIn(window(), *list()));
        desk->messages.clear();
    }

    MainWindow& window() { return *desk->window; }
    QTableView* list() { return control<QTableView>(window(), u"超级列表框"_s); }

    // Gives each Tab stop of `window` the focus in turn and compares the middle of each of
    // its sides, 1 pixel inside its edge (the outer one may be softened by a rounded
    // corner), with the same pixels while another stop has the focus. A tab control's
    // frame is on its current tab.
    void verifyFramesIn(QWidget& window)
    {
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QStringList stops = test::tabStops(window).values();
        QVERIFY2(stops.size() >= 5, qPrintable(stops.join(u' ')));
        for (const QString& name : stops) {
            QVERIFY(!name.isEmpty());
            QWidget* stop = control<QWidget>(window, name);
            QRect frame = stop->rect();
            if (auto* tabs = qobject_cast<QTabWidget*>(stop)) {
                stop = tabs->tabBar();
                frame = tabs->tabBar()->tabRect(tabs->currentIndex());
            }
            const QRect seen(stop->mapTo(&window, frame.topLeft()), frame.size());
            QWidget* other = control<QWidget>(window, stops.at(name == stops.first() ? 1 : 0));
            other->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(other->hasFocus());
            const QImage before = window.grab(seen).toImage();
            stop->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(stop->hasFocus());
            const QImage after = window.grab(seen).toImage();
            for (const QPoint& point : sideMiddles(after.rect(), 1)) {
                const QColor without = before.pixelColor(point);
                const QColor with = after.pixelColor(point);
                QVERIFY2(contrast(with, without) >= 3.0,
                         qPrintable(u"%1 at (%2,%3): %4 with the focus, %5 without"_s.arg(name)
                                        .arg(point.x())
                                        .arg(point.y())
                                        .arg(with.name(), without.name())));
            }
        }
    }

    static void everyShippedSkin()
    {
        test::addShippedSkinRows(QString::fromUtf8(QUORVEL_SKINS_DIR));
    }

private slots:
    void init()
    {
        dir = std::make_unique<test::TestProgramDir>();
        QVERIFY(dir->isValid());
        desk = std::make_unique<Desk>(dir->path());
    }

    void cleanup()
    {
        desk.reset();
        qApp->setStyleSheet(QString());
        test::verifyNoWindowLeftOpen();
    }

    // Each control that Tab stops on shows a frame on all four sides when it has the focus,
    // in a colour that stands out (3:1) from what the same pixels show without it: in the
    // main window, and in two dialogs with the other kinds of controls, the settings (tabs,
    // edit boxes, a check box, radio buttons, a number box) and the history (date boxes,
    // lists of records).
    void theFocusIsFramedOnEveryStop_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("menuItem"); // the window's; empty: the main window
        const QDir skins(QString::fromUtf8(QUORVEL_SKINS_DIR));
        const QStringList names = skins.entryList({u"*.skn"_s}, QDir::Files);
        QCOMPARE(names.size(), 3);
        for (const QString& name : names) {
            for (const QString& item : {QString(), u"&O.设置"_s, u"&L.历史帐目"_s})
                QTest::newRow(qPrintable(name + u' ' + (item.isEmpty() ? u"主窗口"_s : item)))
                    << skins.filePath(name) << item;
        }
    }
    void theFocusIsFramedOnEveryStop()
    {
        QFETCH(QString, skin);
        QFETCH(QString, menuItem);
        openOn(skin);
        if (menuItem.isEmpty()) {
            verifyFramesIn(window());
            return;
        }
        const test::ModalStep step([this](QDialog& dialog) { verifyFramesIn(dialog); });
        desk->menuItem(menuItem)->trigger();
        QVERIFY(step.ran());
    }

    // The machine list's current row stands out while the list has the focus, and shows
    // paler when the focus is elsewhere, so that the operator sees where the keys go.
    void theFocusedRowStandsOut_data() { everyShippedSkin(); }
    void theFocusedRowStandsOut()
    {
        QFETCH(QString, skin);
        openOn(skin);
        QTest::keyClick(list(), Qt::Key_Down);
        QCOMPARE(list()->currentIndex().row(), 1);
        // Right in the empty "日期" cell of an idle machine: the row's colour alone.
        const QRect cell = list()->visualRect(desk->table.index(1, 7));
        const QPoint inside = cell.center() + QPoint(cell.width() / 3, 0);
        const QColor focused = list()->viewport()->grab().toImage().pixelColor(inside);
        control<QWidget>(window(), u"按钮1"_s)->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(!list()->hasFocus());
        const QColor elsewhere = list()->viewport()->grab().toImage().pixelColor(inside);
        QVERIFY2(contrast(focused, elsewhere) >= 3.0,
                 qPrintable(focused.name() + u" focused, "_s + elsewhere.name() + u" not"_s));
        // Still apart from the rows not selected.
        const QRect other = list()->visualRect(desk->table.index(4, 7));
        const QColor plain = list()->viewport()->grab().toImage().pixelColor(
            other.center() + QPoint(other.width() / 3, 0));
        QVERIFY2(elsewhere != plain, qPrintable(elsewhere.name()));
    }

    // Maximised, the list's last column ("备注") reaches the right edge, heading and rows;
    // at the window's first size it keeps its own width.
    void theListReachesItsRightEdge()
    {
        openOn(QString::fromUtf8(QUORVEL_SKINS_DIR) + u"/mxskin21.skn"_s);
        QHeaderView* header = list()->horizontalHeader();
        QCOMPARE(header->sectionSize(8), 200);
        window().resize(1600, 900);
        QTRY_COMPARE(list()->width(), 1580);
        QTRY_COMPARE(header->sectionViewportPosition(8) + header->sectionSize(8),
                     list()->viewport()->width());
    }

    // The arrow of a date box that opens its calendar is a small wedge, like a drop-down
    // list's, not a block: most of its button shows the button's own colour.
    void theDateArrowsAreArrows_data() { everyShippedSkin(); }
    void theDateArrowsAreArrows()
    {
        QFETCH(QString, skin);
        openOn(skin);
        const test::ModalStep step([](QDialog& history) {
            for (const QString& name : {u"从日期框"_s, u"到日期框"_s}) {
                auto* box = control<QDateEdit>(history, name);
                const QImage image = box->grab().toImage();
                // The button, right of its dividing line and inside the box's frame.
                const QRect button(image.width() - 15, 3, 12, image.height() - 6);
                const QColor ground = image.pixelColor(button.left() + 2, button.top() + 1);
                int ink = 0;
                for (int y = button.top(); y <= button.bottom(); ++y) {
                    for (int x = button.left(); x <= button.right(); ++x) {
                        if (contrast(image.pixelColor(x, y), ground) >= 2.0)
                            ++ink;
                    }
                }
                const int area = button.width() * button.height();
                QVERIFY2(ink > 0, qPrintable(name + u": no arrow"_s));
                QVERIFY2(ink * 3 < area,
                         qPrintable(u"%1: %2 of %3 pixels dark"_s.arg(name).arg(ink).arg(area)));
            }
        });
        desk->menuItem(u"&L.历史帐目"_s)->trigger();
        QVERIFY(step.ran());
    }
};

QTEST_MAIN(TestOnScreen)
#include "tst_onscreen.moc"
