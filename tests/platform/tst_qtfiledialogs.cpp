#include "ModalStep.h"
#include "TestProgramDir.h"
#include "Typing.h"
#include "platform/QtChineseTexts.h"
#include "platform/QtFileDialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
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

    // The dialog for the operator's own files, as the program shows it: it starts in the
    // documents folder, speaks Chinese (its buttons, the kinds of folders and files), and
    // shows each column of the details whole.
    void theDialogReadsInChineseAndWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("export or backup") << u"save"_s;
        QTest::newRow("restore") << u"open"_s;
    }
    void theDialogReadsInChineseAndWhole()
    {
        QFETCH(QString, kind);
        test::TestProgramDir home;
        QVERIFY(QDir(home.path()).mkpath(u"Documents/备份"_s));
        QVERIFY(home.writeFile(u"Documents/旧账本.csv"_s, QByteArray(239, 'x')));
        const QByteArray homeBefore = qgetenv("HOME");
        const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", homeBefore);
            qputenv("XDG_CONFIG_HOME", configBefore);
        });
        qputenv("HOME", home.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME"); // its user-dirs.dirs might name another documents folder
        const QString documents = home.filePath(u"Documents"_s);
        const QtChineseTexts texts;
        QVERIFY(texts.loaded());

        const test::ModalStep step([&](QDialog& dialog) {
            auto* fileDialog = qobject_cast<QFileDialog*>(&dialog);
            QVERIFY(fileDialog != nullptr);
            QCOMPARE(fileDialog->directory().absolutePath(), documents);
            auto* buttons = control<QDialogButtonBox>(dialog, u"buttonBox"_s);
            QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), u"取消"_s);

            auto* details = control<QTreeView>(dialog, u"treeView"_s);
            QVERIFY(details->isVisible());
            auto* model = qobject_cast<QFileSystemModel*>(details->model());
            QVERIFY(model != nullptr);
            const auto kindOf = [model](const QString& path) {
                const QModelIndex name = model->index(path);
                return model->index(name.row(), 2, name.parent()).data().toString();
            };
            QTRY_COMPARE(kindOf(documents + u"/备份"_s), u"文件夹"_s);
            QTRY_COMPARE(kindOf(documents + u"/旧账本.csv"_s), u"CSV 文档"_s);
            // As wide as the widest text the column shows (the view's own measure of it).
            const QAbstractItemView* measure = details;
            for (int column = 0; column < model->columnCount(); ++column)
                QTRY_VERIFY2(details->header()->sectionSize(column) >=
                                 measure->sizeHintForColumn(column),
                             qPrintable(model->headerData(column, Qt::Horizontal).toString()));
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QtFileDialogs dialogs;
        const std::optional<QString> chosen =
            kind == u"save"
                ? dialogs.saveFile(u"导出记录"_s, u"CSV 文件(*.csv)"_s, u"csv"_s)
                : dialogs.openFile(u"请选择备份的用户信息文件名："_s, u"所有文件(*.*)"_s, u"usb"_s);
        QVERIFY(step.ran());
        QVERIFY(!chosen);
    }
};

QTEST_MAIN(TestQtFileDialogs)
#include "tst_qtfiledialogs.moc"
