#include "MainWindow.h"

#include "accounting/HistoryWindow.h"
#include "accounting/LedgerWindow.h"
#include "accounting/PrintDialog.h"
#include "app/HeadOfficeBranch.h"
#include "app/LimitNotice.h"
#include "headoffice/HeadOfficeSettings.h"
#include "operators/PasswordConfirmDialog.h"
#include "operators/PermissionCheck.h"
#include "platform/CheckedRadioFocus.h"
#include "platform/Clock.h"
#include "platform/FocusReturn.h"
#include "platform/Messages.h"
#include "platform/PgConnectionOptions.h"
#include "platform/SkinEngine.h"
#include "platform/ValueLabel.h"
#include "sessions/MachineListView.h"
#include "sessions/MachineSelector.h"
#include "sessions/MachineTable.h"
#include "sessions/MachineTableModel.h"
#include "sessions/TableChange.h"
#include "sessions/TimingTick.h"
#include "sessions/TypedDropDown.h"
#include "storage/RecordStores.h"
#include "storage/SettingsFile.h"
#include "ui/AboutDialog.h"
#include "ui/Help.h"
#include "ui/PassPhraseWindow.h"
#include "ui/ProgramVersion.h"
#include "ui/SettingsDialog.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace quorvel {
namespace {

// The settings the settings dialog changes, as "mine.ini" names them.
const QList<std::pair<QString, QString>>& LoggedSettingKeys()
{
    static const QList<std::pair<QString, QString>> keys{
        {QStringLiteral("基本"), QStringLiteral("名称")},
        {QStringLiteral("基本"), QStringLiteral("机器")},
        {QStringLiteral("费率"), QStringLiteral("最小费率")},
        {QStringLiteral("费率"), QStringLiteral("最小时间")},
        {QStringLiteral("费率"), QStringLiteral("类型")},
        {QStringLiteral("费率"), QStringLiteral("提醒")},
        {QStringLiteral("皮肤"), QStringLiteral("名称")},
        {HeadOfficeSettings::section(), HeadOfficeSettings::branchKey()},
        {HeadOfficeSettings::section(), HeadOfficeSettings::connectionKey()}};
    return keys;
}

// A setting's value as the log shows it. A connection string written into "mine.ini" by
// hand may hold a password, which the log (sent to the head office too) must never show.
QString loggedValue(const std::pair<QString, QString>& key, const QString& value)
{
    if (key.first != HeadOfficeSettings::section() ||
        key.second != HeadOfficeSettings::connectionKey())
        return value;
    const PgConnectionOptions options = PgConnectionOptions::parse(value.toUtf8());
    return options.valid() && !options.has("password") ? value : QStringLiteral("（不记录）");
}

constexpr int TimingInterval = 3000;
constexpr int ToolbarHeight = 66;

} // namespace

MainWindow::MainWindow(CounterServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)), ui_(std::make_unique<Ui::MainWindow>()),
      timingTimer_(this), clockTimer_(this),
      sessionServices_{
          services_.table,    services_.stores,          services_.clock,
          services_.messages, services_.sound,           services_.skins,
          services_.places,   services_.CurrentOperator, [this] { UpdateIdleStatus(); }},
      sessions_(sessionServices_), changes_(sessionServices_, services_.settings),
      operators_(OperatorServices{services_.userFile, services_.messages, services_.fileDialogs,
                                  services_.exit, services_.CurrentOperator,
                                  services_.initialAdministratorDigest, services_.places.dataDir,
                                  [this](const QString& action, const QString& details) {
                                      services_.stores.log(entry(action, details));
                                  },
                                  services_.chainBreak}),
      databaseCommands_(services_.stores, services_.messages, services_.clock,
                        services_.places.dataDir, services_.passPhrase,
                        {[this] { RestoreMachineTable(); }, [this] { ResetMachineTable(); }}),
      warnings_(services_.table), focusReturn_(std::make_unique<FocusReturn>(*this))
{
    ui_->setupUi(this);

    // The toolbar sits in the top band of the window, beside the session inputs, which
    // the group boxes overlap from the right.
    toolbar_ = new QToolBar(ui_->centralwidget);
    toolbar_->setObjectName(QStringLiteral("工具条1"));
    toolbar_->setIconSize(QSize(32, 32));
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setMovable(false);
    // Each button is its menu item's own action, so that both run one command; "换机" has
    // no menu item and an action of its own. A button whose caption differs from its menu
    // item's ("更改计费" for "转换") carries it as the action's icon text. The picture is the
    // button's alone: on the action it would give every menu an icon column. The button
    // takes it again whenever it follows a change of its action.
    auto* switchMachine = new QAction(QStringLiteral("换机"), this);
    switchMachine->setObjectName(QStringLiteral("换机动作"));
    const auto addButton = [this](QAction* action, const QString& picture, const QString& caption) {
        action->setIconText(caption);
        action->setToolTip(caption);
        toolbar_->addAction(action);
        QWidget* button = toolbar_->widgetForAction(action);
        button->setObjectName(caption + QStringLiteral("按钮"));
        const QIcon icon(picture);
        const auto showPicture = [button, icon] {
            qobject_cast<QToolButton*>(button)->setIcon(icon);
        };
        showPicture();
        connect(action, &QAction::changed, button, showPicture);
    };
    addButton(ui_->下机动作, QStringLiteral(":/icons/end-session.png"), QStringLiteral("下机"));
    addButton(switchMachine, QStringLiteral(":/icons/switch-machine.png"), QStringLiteral("换机"));
    addButton(ui_->续费动作, QStringLiteral(":/icons/top-up.png"), QStringLiteral("续费"));
    addButton(ui_->转换动作, QStringLiteral(":/icons/change-billing.png"),
              QStringLiteral("更改计费"));
    toolbar_->lower();
    setKeyboardOrder();
    // Connected before the commands, so that each acts on the machine on screen: a number
    // half typed is dropped first.
    QList<QAction*> commands = toolbar_->actions();
    for (const QMenu* menu : menuBar()->findChildren<QMenu*>())
        commands += menu->actions();
    for (QAction* action : std::as_const(commands))
        connect(action, &QAction::triggered, this, &MainWindow::abandonTyping,
                Qt::UniqueConnection); // the toolbar shares the menus' actions
    connect(ui_->按钮1, &QPushButton::clicked, this, &MainWindow::abandonTyping);
    connect(switchMachine, &QAction::triggered, this,
            [this] { changes_.SwitchMachine(listRow(), this); });

    notice_ = new LimitNotice(ui_->centralwidget);
    connect(&warnings_, &LimitWarnings::changed, this, &MainWindow::showLimitWarnings);

    const QList<int> widths{150, 200, 200, 0};
    for (int i = 0; i < 4; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QStringLiteral("面板%1").arg(i));
        if (widths[i] > 0)
            panels_[i]->setFixedWidth(widths[i]);
        else // the rest of the bar: its text must never widen the window
            panels_[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        ui_->状态条1->addWidget(panels_[i], widths[i] > 0 ? 0 : 1);
    }
    setPanelText(3, QStringLiteral("软件主页：") + services_.homepage);

    ui_->超级列表框->setModel(&services_.table);
    const QList<int>& columnWidths = MachineTableModel::columnWidths();
    for (int column = 0; column < columnWidths.size(); ++column)
        ui_->超级列表框->setColumnWidth(column, columnWidths[column]);
    ui_->超级列表框->verticalHeader()->setDefaultSectionSize(22);
    KeepTypedText(*ui_->押金编辑框);
    KeepTypedText(*ui_->限时编辑框);
    ui_->押金编辑框->setCurrentIndex(-1);
    ui_->限时编辑框->setCurrentIndex(-1);

    timingTimer_.setObjectName(QStringLiteral("计时时钟"));
    clockTimer_.setObjectName(QStringLiteral("时间时钟"));
    connect(&timingTimer_, &QTimer::timeout, this, &MainWindow::runTimingTick);
    connect(&clockTimer_, &QTimer::timeout, this, &MainWindow::showClock);
    clockTimer_.start(1000);

    connect(ui_->超级列表框, &QAbstractItemView::clicked, this, &MainWindow::OnMachineListClicked);
    connect(ui_->超级列表框, &MachineListView::rowChosen, this, &MainWindow::OnMachineListClicked);
    connect(ui_->超级列表框, &MachineListView::typing, ui_->机器列表框,
            &MachineSelector::showTyping);
    connect(ui_->机器列表框, &MachineSelector::machineChosen, this, &MainWindow::chooseRow);
    connect(ui_->按钮1, &QPushButton::clicked, this, &MainWindow::startSession);
    connect(ui_->上机动作, &QAction::triggered, this, &MainWindow::startSession);
    connect(ui_->下机动作, &QAction::triggered, this, &MainWindow::endSession);
    connect(ui_->重新动作, &QAction::triggered, this, &MainWindow::ResetTimingCommand);
    connect(ui_->重建计时动作, &QAction::triggered, this, &MainWindow::RebuildTimingDatabase);
    connect(ui_->重建记帐动作, &QAction::triggered, this, &MainWindow::RebuildLedgerDatabase);
    connect(ui_->重新登陆动作, &QAction::triggered, this, [this] {
        operators_.relogin(this, [this](const QString& text) { setPanelText(0, text); });
    });
    connect(ui_->添加用户动作, &QAction::triggered, this, [this] { operators_.addOperator(this); });
    connect(ui_->删除用户动作, &QAction::triggered, this,
            [this] { operators_.deleteOperator(this); });
    connect(ui_->修改口令动作, &QAction::triggered, this,
            [this] { operators_.changePassword(this); });
    connect(ui_->备份用户信息动作, &QAction::triggered, this,
            [this] { operators_.backupOperators(); });
    connect(ui_->还原用户信息动作, &QAction::triggered, this,
            [this] { operators_.restoreOperators(); });
    connect(ui_->转换动作, &QAction::triggered, this,
            [this] { changes_.ChangeBilling(SelectedRow, this); });
    connect(ui_->续费动作, &QAction::triggered, this,
            [this] { changes_.AddTime(SelectedRow, this); });
    connect(ui_->剩余动作, &QAction::triggered, this,
            [this] { changes_.ShowRemaining(SelectedRow); });
    connect(ui_->修改备注动作, &QAction::triggered, this,
            [this] { changes_.EditRemark(SelectedRow, listRow(), this); });
    connect(ui_->清空备注动作, &QAction::triggered, this,
            [this] { changes_.ClearRemark(listRow()); });
    connect(ui_->打印记录动作, &QAction::triggered, this, [this] {
        PrintDialog dialog(PrintServices{services_.table, services_.settings, services_.printer,
                                         services_.clock, services_.CurrentOperator},
                           this);
        dialog.exec();
    });
    connect(ui_->设置动作, &QAction::triggered, this, &MainWindow::openSettingsDialog);
    connect(ui_->帮助动作, &QAction::triggered, this,
            [this] { ShowHelp(services_.opener, services_.messages, services_.places); });
    connect(ui_->关于动作, &QAction::triggered, this, [this] {
        AboutDialog about(this);
        about.exec();
    });
    connect(ui_->历史帐目动作, &QAction::triggered, this, &MainWindow::openHistoryWindow);
    connect(ui_->账本动作, &QAction::triggered, this, [this] {
        LedgerWindow window({services_.stores, [this] { return permitted(); }, services_.messages,
                             services_.fileDialogs, services_.CurrentOperator,
                             services_.places.dataDir, services_.clock},
                            this);
        window.exec();
        headOffice_->wake(); // a collection queues its shift
        reportLedgerDamage();
    });

    OnMainWindowCreated();
}

MainWindow::~MainWindow()
{
    OnMainWindowDestroyed();
}

void MainWindow::setKeyboardOrder()
{
    // Reading order: the toolbar, the kind of session, the machine and its inputs, "上机",
    // the list. Qt keeps a toolbar's buttons out of the focus; without them "换机", which
    // has no menu item, could not be reached from the keyboard.
    QList<QWidget*> order;
    for (QAction* action : toolbar_->actions()) {
        QWidget* button = toolbar_->widgetForAction(action);
        button->setFocusPolicy(Qt::TabFocus);
        order.append(button);
    }
    order << ui_->计时单选框 << ui_->限时单选框 << ui_->机器列表框 << ui_->押金编辑框
          << ui_->限时编辑框 << ui_->按钮1 << ui_->超级列表框;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    CheckedRadioFocus::install(*this);
}

void MainWindow::OnMainWindowCreated()
{
    resize(800, 600);
    applyLayout(); // a hidden window gets its resize event only when shown
    reportUnreadableSettings();
    ShowCafeNameInTitle();
    services_.settings.LoadMachineCount();
    databaseCommands_.OpenDatabases();
    services_.settings.LoadBillingSettings();
    followHeadOffice();
    // The operator starts on the list, on 01, which the selector names too: the commands
    // act on the machine the list shows chosen, and Tab leads away from it.
    chooseRow(0);
    ui_->超级列表框->setFocus();
    timingTimer_.start(TimingInterval);
    // The restored table is written back only when the file lacks some of it (records
    // missing, a label not the row's own): rewriting what was just read would only cost
    // the start a synced commit. A database that cannot take it has been reported by
    // OpenDatabases.
    if (!restoredAsStored_)
        std::ignore = SaveMachineTable(services_.table, services_.stores.timing());
    selectSkin();
    UpdateIdleStatus();
    showClock();
}

void MainWindow::OnMainWindowDestroyed()
{
    timingTimer_.stop();
    headOffice_.reset();
    // Every change was saved when it was made, and nobody is left to tell at exit: this
    // last save only keeps the tick's elapsed times and amounts.
    std::ignore = SaveMachineTable(services_.table, services_.stores.timing());
    services_.stores.closeAll();
    services_.skins.UnloadSkins();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    const MessageAnswer answer =
        services_.messages.show(MessageIcon::Information, MessageButtons::OkCancel,
                                QStringLiteral("退出？"), QStringLiteral("确认要退出程序吗？"));
    if (answer == MessageAnswer::Ok)
        event->accept();
    else
        event->ignore();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    applyLayout();
}

void MainWindow::applyLayout()
{
    const int w = width();
    const int h = height();
    int listHeight = h - 150;
    if (const int notice = notice_->fittedHeight(); notice > 0) {
        // The notice takes the band above the status bar, and from the list only the room
        // that the band lacks.
        const int top = ui_->centralwidget->height() - 2 - notice;
        listHeight = std::min(listHeight, top - 4 - 70);
        notice_->setGeometry(10, top, w - 20, notice);
    }
    ui_->超级列表框->setGeometry(10, 70, w - 20, listHeight);
    QGroupBox* kind = ui_->分组框2;
    QGroupBox* inputs = ui_->分组框3;
    kind->move(w - kind->width() - inputs->width() - 10, kind->y());
    inputs->move(w - inputs->width() - 12, inputs->y());
    ui_->按钮1->move(kind->x(), ui_->按钮1->y());
    toolbar_->setGeometry(0, 0, w, ToolbarHeight);
}

void MainWindow::reportUnreadableSettings()
{
    // Without a word the café would find no machine and no tariff, and take it for lost.
    if (!services_.settings.isInUtf8())
        return;
    services_.messages.show(
        MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
        QStringLiteral("设置文件“") + services_.settings.path() +
            QStringLiteral("”是UTF-8编码的，不是本程序使用的GBK编码，其中的网吧名称、机器数量、"
                           "费率和皮肤都读不出来。程序暂按没有设置运行，不会改写这个文件。"
                           "请用文本编辑器把它另存为GBK编码，然后重新启动本程序。"));
}

void MainWindow::followHeadOffice()
{
    if (!headOffice_)
        // Before the home page, which takes what room is left and may be cut short.
        headOffice_ = std::make_unique<HeadOfficeBranch>(
            services_.settings, services_.stores.history(), services_.messages, *ui_->状态条1, 3);
    const QString problem = headOffice_->follow();
    if (problem.isEmpty())
        return;
    // Said once: the panel keeps showing it, with the reason as its tooltip.
    services_.messages.show(MessageIcon::Exclamation, MessageButtons::Ok, QStringLiteral("总店"),
                            QStringLiteral("总店设置有误：") + problem +
                                QStringLiteral("\n本店照常营业，数据先保存在本机，"
                                               "设置改正后再发送。"));
}

void MainWindow::ShowCafeNameInTitle()
{
    setWindowTitle(ProgramTitle(services_.settings.cafeName()));
}

void MainWindow::setPanelText(int panel, const QString& text)
{
    if (panel < 0 || panel >= static_cast<int>(panels_.size()))
        return;
    // The clock alone shows no caption; the others begin with theirs ("空闲：").
    if (panel == 1)
        ShowValue(*panels_[panel], QStringLiteral("当前时间："), text);
    else
        panels_[panel]->setText(text);
}

QString MainWindow::panelText(int panel) const
{
    return panel >= 0 && panel < static_cast<int>(panels_.size()) ? panels_[panel]->text()
                                                                  : QString();
}

void MainWindow::fillSelector()
{
    ui_->机器列表框->clear();
    for (int number = 1; number <= services_.settings.MachineCount; ++number)
        ui_->机器列表框->addItem(MachineNumberText(number));
}

void MainWindow::RestoreMachineTable()
{
    services_.settings.LoadMachineCount();
    restoredAsStored_ = !RestoreMachineTableChanged(services_.table, services_.stores.timing(),
                                                    services_.settings.MachineCount);
    fillSelector();
    chooseRow(0);
}

void MainWindow::ResetMachineTable(const std::optional<AuditEntry>& entry)
{
    // The tick must never see a half-built table.
    timingTimer_.stop();
    services_.settings.LoadMachineCount();
    if (!ResetMachineRecords(services_.table, services_.stores, services_.settings.MachineCount,
                             entry) &&
        !services_.stores.timing().isDeclined())
        ShowTimingDatabaseRefusal(
            services_.messages, databaseCommands_.timingPath(),
            QStringLiteral("：清空的计时没有保存，重新启动后原来的计时会回来。"));
    fillSelector();
    showClock();
    UpdateIdleStatus();
    chooseRow(0);
    services_.settings.LoadBillingSettings();
    timingTimer_.start(TimingInterval);
}

void MainWindow::reportLedgerDamage()
{
    if (ledgerDamageReported_ || !services_.stores.ledger().isDamaged())
        return;
    ledgerDamageReported_ = true;
    services_.messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                            QStringLiteral("记帐数据库“") + databaseCommands_.ledgerPath() +
                                QStringLiteral("”已经损坏，以后的下机不能记帐，机器会继续计时。\n"
                                               "请管理员重建记帐数据库，损坏的文件会保留下来。"));
}

void MainWindow::UpdateIdleStatus()
{
    setPanelText(2, QStringLiteral("空闲：") + QString::number(services_.table.idleCount()) + u'/' +
                        QString::number(services_.settings.MachineCount));
}

void MainWindow::OnMachineListClicked()
{
    const int row = listRow();
    ui_->机器列表框->setCurrentIndex(ui_->机器列表框->findText(MachineNumberText(row + 1)));
    SelectedRow = row;
    SelectedRemark = services_.table.cellText(row, MachineColumn::Remark);
}

void MainWindow::chooseRow(int row)
{
    // As a click on the row: the list, the selector and the row last clicked all name it.
    // A table without rows leaves no machine chosen.
    if (!services_.table.hasRow(row)) {
        ui_->超级列表框->setCurrentIndex({});
        ui_->机器列表框->setCurrentIndex(-1);
        return;
    }
    ui_->超级列表框->setCurrentIndex(services_.table.index(row, 0));
    OnMachineListClicked();
}

void MainWindow::abandonTyping()
{
    ui_->超级列表框->abandonTyping();
    ui_->机器列表框->abandonTyping();
}

void MainWindow::showClock()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QDateTime now = services_.clock.now();
    setPanelText(1, chinese.toString(now.date(), QLocale::ShortFormat) + u' ' +
                        now.toString(QStringLiteral("HH:mm:ss")));
}

void MainWindow::runTimingTick()
{
    LimitAlarm alarm(services_.sound, services_.messages, services_.places);
    warnings_.setMinutes(services_.settings.LimitWarningMinutes);
    TimingTick(services_.table, services_.clock, services_.settings.BillingSettings, alarm,
               warnings_);
}

void MainWindow::showLimitWarnings()
{
    notice_->showLines(warnings_.lines());
    applyLayout();
}

void MainWindow::selectSkin()
{
    // A stored path relative to the program ("Skins\mxskin21.skn") is the café's own skin
    // in the data directory, else the one the program came with.
    const QString configured = services_.places.skinFile(services_.settings.skinPath());
    const QString fallback = services_.places.sharedFile(QStringLiteral("Skins/mxskin21.skn"));
    const QString skin = QFileInfo(configured).isFile() ? configured
                         : QFileInfo(fallback).isFile() ? fallback
                                                        : QString();
    if (skin.isEmpty()) {
        services_.messages.show(MessageIcon::Information, MessageButtons::Ok,
                                QStringLiteral("信息"), QStringLiteral("皮肤文件缺失！"));
        return;
    }
    // Marked first, the window is styled once, by the skin's sheet.
    MarkPaintedBackgrounds(paintedWidgets());
    services_.skins.ApplySkin(skin, this);
    RecolorMainWindow();
}

void MainWindow::RecolorMainWindow()
{
    SkinColor = services_.skins.GetSkinColor();
    PaintBackgrounds(this, paintedWidgets(), SkinColor);
}

QList<QWidget*> MainWindow::paintedWidgets()
{
    return {
        this,           toolbar_,   ui_->分组框2, ui_->分组框3, ui_->计时单选框, ui_->限时单选框,
        ui_->标签1,     ui_->标签2, ui_->标签3,   ui_->标签4,   ui_->标签5,      ui_->状态条1,
        ui_->超级列表框};
}

void MainWindow::openHistoryWindow()
{
    if (!permitted())
        return;
    History& history = services_.stores.history();
    if (!history.isOpen()) {
        services_.messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                                QStringLiteral("历史帐目文件“") + History::fileName() +
                                    QStringLiteral("”没有打开，不能查看历史帐目。"));
        return;
    }
    HistoryWindow window({history, services_.messages, services_.fileDialogs, services_.printer,
                          services_.settings.cafeName(), services_.places.dataDir, services_.clock,
                          services_.CurrentOperator, HeadOfficeSettings::read(services_.settings)},
                         this);
    window.exec();
}

bool MainWindow::permitted()
{
    return RequirePermission(services_.userFile, services_.messages, services_.CurrentOperator);
}

void MainWindow::ResetTimingCommand()
{
    if (!permitted())
        return;
    if (services_.messages.show(MessageIcon::Information, MessageButtons::OkCancelDefaultCancel,
                                QStringLiteral("清空计时？"),
                                QStringLiteral("此操作将清空列表框的计时，继续吗？")) !=
        MessageAnswer::Ok)
        return;
    // What was running, as the tick last left it: the time and money the clearing drops.
    QStringList running;
    for (const MachineRow& row : services_.table.rows()) {
        if (row.state != SessionState::Idle)
            running.append(row.machine + u' ' + row.state + QStringLiteral(" 用时") + row.elapsed +
                           QStringLiteral(" 金额") + row.amount);
    }
    ResetMachineTable(entry(QStringLiteral("重新"), running.isEmpty()
                                                        ? QStringLiteral("没有正在计时的机器")
                                                        : running.join(QStringLiteral("；"))));
}

AuditEntry MainWindow::entry(const QString& action, const QString& details) const
{
    return {services_.clock.now(), services_.CurrentOperator, action, QString(), details};
}

void MainWindow::RebuildTimingDatabase()
{
    if (permitted() && databaseCommands_.CreateTimingDatabase())
        services_.stores.log(entry(QStringLiteral("重建计时"), rebuiltDetails()));
}

void MainWindow::RebuildLedgerDatabase()
{
    if (permitted() && databaseCommands_.CreateLedgerDatabase())
        services_.stores.log(entry(QStringLiteral("重建记帐"), rebuiltDetails()));
}

QString MainWindow::rebuiltDetails() const
{
    const QString& aside = databaseCommands_.lastAside();
    return aside.isEmpty() ? QStringLiteral("新建了数据库")
                           : QStringLiteral("原来的文件改名为“") + aside + QStringLiteral("”");
}

void MainWindow::showDataPassPhrase()
{
    QWidget* over = QApplication::activeModalWidget();
    PasswordConfirmDialog confirm(services_.userFile, services_.messages, services_.CurrentOperator,
                                  QStringLiteral("显示数据口令"), over ? over : this);
    if (confirm.exec() != QDialog::Accepted)
        return;
    // Who saw the key to every file of the café, and when.
    services_.stores.log(entry(QStringLiteral("显示数据口令"), QString()));
    PassPhraseWindow window(services_.passPhrase, over ? over : this);
    window.exec();
}

void MainWindow::openSettingsDialog()
{
    if (!permitted())
        return;
    SettingsDialog dialog(
        SettingsServices{services_.settings, services_.messages, services_.fileDialogs,
                         // The folder whose "Skins" the dialog offers: the café's own, else the
                         // program's.
                         services_.skins, services_.places.folderHolding(QStringLiteral("Skins"))},
        SettingsHost{[this](const QString& title) { setWindowTitle(title); },
                     [this] { RecolorMainWindow(); },
                     [this] { return services_.table.rowCount() - services_.table.idleCount(); },
                     [this] { ResetMachineTable(); }, [this] { runTimingTick(); },
                     [this] { headOffice_->retryRefused(); }, [this] { showDataPassPhrase(); }},
        this);
    const QList<QString> before = loggedSettings();
    dialog.exec();
    const QList<QString> after = loggedSettings();
    QStringList changes;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i] != after[i])
            changes.append(LoggedSettingKeys()[i].first + u'/' + LoggedSettingKeys()[i].second +
                           QStringLiteral("：") + loggedValue(LoggedSettingKeys()[i], before[i]) +
                           QStringLiteral(" → ") + loggedValue(LoggedSettingKeys()[i], after[i]));
    }
    // Followed first, so that a café joining a chain sends its head office the entry too.
    followHeadOffice();
    if (!changes.isEmpty())
        services_.stores.log(entry(QStringLiteral("设置"), changes.join(QStringLiteral("；"))));
}

QList<QString> MainWindow::loggedSettings() const
{
    return services_.settings.readSettings(LoggedSettingKeys());
}

void MainWindow::startSession()
{
    sessions_.StartSession(NewSession{ui_->机器列表框->machineText(), ui_->计时单选框->isChecked(),
                                      ui_->限时单选框->isChecked(), ui_->限时编辑框->currentText(),
                                      ui_->押金编辑框->currentText()});
}

int MainWindow::listRow() const
{
    const QModelIndex current = ui_->超级列表框->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void MainWindow::endSession()
{
    sessions_.EndSession(ui_->机器列表框->machineText(), listRow(), SelectedRemark, this);
    headOffice_->wake(); // a check-out queues its record
}

} // namespace quorvel
