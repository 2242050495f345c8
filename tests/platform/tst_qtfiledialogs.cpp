#include "ModalStep.h"
#include "TestProgramDir.h"
#include "Typing.h"
#include "platform/QtFileDialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <optional>

using namespace quorvel;
using namespace Qt::StringLiterals;

using test::control;

namespace {

// Says yes to every box a dialog puts up over itself, as an operator bent on deleting
// would, and keeps its texts.
class AgreeToEveryBox
{
public:
    AgreeToEveryBox()
    {
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible())
                return;
            asked.append(box->text());
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            QTest::mouseClick(yes != nullptr ? yes : box->buttons().constFirst(), Qt::LeftButton);
        });
        poll_.start(5);
    }

    QStringList asked;

private:
    QTimer poll_;
};

// The entries of the menu the list opens on `position`, each with whether it may be chosen.
// The dialog runs its menu in a loop of its own, so it is read and closed from a timer.
void readContextMenu(QListView& list, const QPoint& position, QStringList& entries)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&entries, &poll] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        poll.stop();
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator())
                entries.append(action->objectName() + (action->isEnabled() ? u" on"_s : u" off"_s));
        }
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    poll.start(5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                            list.viewport()->mapToGlobal(position));
    QApplication::sendEvent(list.viewport(), &event);
    QTRY_VERIFY(!poll.isActive());
}

} // namespace

// The program's own file dialogs, the real ones, as an operator meets them: they choose a
// file and do nothing else. Qt's dialog can otherwise make folders, rename and delete, and
// it is open to every operator.
class TestQtFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { test::verifyNoWindowLeftOpen(); }

    void everyDialogOnlyChooses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open") << u"open"_s;
        QTest::newRow("save") << u"save"_s;
        QTest::newRow("open in a folder") << u"open in"_s;
    }
    void everyDialogOnlyChooses()
    {
        QFETCH(QString, kind);
        test::TestProgramDir dir;
        QFileDialog::Options options;
        bool newFolderOffered = true;
        const test::ModalStep step([&](QDialog& dialog) {
            auto* fileDialog = qobject_cast<QFileDialog*>(&dialog);
            QVERIFY(fileDialog != nullptr);
            options = fileDialog->options();
            newFolderOffered = control<QToolButton>(dialog, u"newFolderButton"_s)->isEnabled();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QtFileDialogs dialogs;
        std::optional<QString> chosen;
        if (kind == u"open")
            chosen = dialogs.openFile(u"打开"_s, u"所有文件(*.*)"_s, QString());
        else if (kind == u"save")
            chosen = dialogs.saveFile(u"保存"_s, u"所有文件(*.*)"_s, u"csv"_s);
        else
            chosen = dialogs.openFileIn(dir.path(), u"选择皮肤"_s);
        QVERIFY(step.ran());
        QVERIFY(!step.leftOpen());
        QVERIFY(!chosen);
        QVERIFY(options.testFlag(QFileDialog::ReadOnly));
        QVERIFY(options.testFlag(QFileDialog::DontUseNativeDialog));
        QVERIFY(!newFolderOffered);
    }

    // The save dialog as an operator drives it: to the program directory, "system.dat"
    // picked, Delete pressed (and every question of the dialog answered yes), its menu
    // opened; the file stays, the menu offers neither renaming nor deleting, and the name
    // typed at last is what the dialog answers.
    void nothingIsDeletedOrRenamedInTheSaveDialog()
    {
        test::TestProgramDir dir;
        QVERIFY(dir.writeFile(u"system.dat"_s, "operators"));
        const QString target = dir.filePath(u"system.dat"_s);
        AgreeToEveryBox agreeing;
        QStringList menu;
        const test::ModalStep step([&](QDialog& dialog) {
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            auto* name = control<QLineEdit>(dialog, u"fileNameEdit"_s);
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            test::typeKeys(name, dir.path());
            QTest::keyClick(name, Qt::Key_Return);

            auto* list = control<QListView>(dialog, u"listView"_s);
            auto* model = qobject_cast<QFileSystemModel*>(list->model());
            QVERIFY(model != nullptr);
            QTRY_VERIFY(list->visualRect(model->index(target)).isValid());
            const QPoint item = list->visualRect(model->index(target)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
            QTRY_COMPARE(list->currentIndex(), model->index(target));
            QTest::keyClick(list, Qt::Key_Delete);
            readContextMenu(*list, item, menu);

            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier); // over the name picked
            test::typeKeys(name, u"账本.csv"_s);
            QTest::keyClick(name, Qt::Key_Return);
        });
        const std::optional<QString> chosen =
            QtFileDialogs().saveFile(u"导出记录"_s, u"CSV 文件(*.csv)"_s, u"csv"_s);

        QVERIFY(step.ran());
        QVERIFY(!step.leftOpen());
        QCOMPARE(dir.readFile(u"system.dat"_s), "operators"_ba);
        QCOMPARE(agreeing.asked, QStringList());
        QVERIFY(menu.contains(u"qt_delete_action off"_s));
        QVERIFY(menu.contains(u"qt_rename_action off"_s));
        QVERIFY(!menu.contains(u"qt_new_folder_action on"_s));
        QCOMPARE(chosen, std::optional(dir.filePath(u"账本.csv"_s)));
        QVERIFY(!QFileInfo::exists(dir.filePath(u"账本.csv"_s)));
    }
};

QTEST_MAIN(TestQtFileDialogs)
#include "tst_qtfiledialogs.moc"
