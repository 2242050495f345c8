#include "SettingsDialog.h"

#include "headoffice/HeadOfficeProbe.h"
#include "headoffice/HeadOfficeSettings.h"
#include "platform/CheckedRadioFocus.h"
#include "platform/FileDialogs.h"
#include "platform/Gbk.h"
#include "platform/Messages.h"
#include "platform/PageKeys.h"
#include "platform/ProgramFilePath.h"
#include "platform/SkinEngine.h"
#include "platform/SkinFile.h"
#include "platform/ValueLabel.h"
#include "storage/SettingsFile.h"
#include "ui/PerHourCharge.h"
#include "ui/ProgramVersion.h"
#include "ui_SettingsDialog.h"

#include <QEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace quorvel {
namespace {

// Where a control stands on the tab control, as designed; its page sits below the tabs.
constexpr const char* DesignGeometry = "quorvelDesignGeometry";

bool storable(const QString& text)
{
    const std::optional<QByteArray> bytes = Gbk::encode(text);
    return bytes && Gbk::decodeStrict(*bytes) == text && !text.contains(u'\r') &&
           !text.contains(u'\n');
}

// A whole number of digits only, from `least` to `most`.
bool isWholeNumber(const QString& text, int least, int most)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString number = text.trimmed();
    if (!digits.match(number).hasMatch())
        return false;
    const int value = number.toInt();
    return value >= least && value <= most;
}

QString writeFailure(const SettingsWrite& write, const QString& path)
{
    const QString file = QStringLiteral("设置文件“") + path + QStringLiteral("”");
    const QString kept = QStringLiteral("设置没有保存，程序仍按原来的设置运行。");
    switch (write.status) {
    case SettingsWrite::Status::FileNotWritable:
        return file + QStringLiteral("不能写入，") + kept +
               QStringLiteral("请检查该文件和它所在的文件夹是否只读。");
    case SettingsWrite::Status::FileNotFaithful:
        return file +
               QStringLiteral("中有程序无法原样保留的内容（空字符或不是GBK编码的文字），"
                              "为免损坏该文件，") +
               kept;
    case SettingsWrite::Status::FileUnreadable:
        return file + QStringLiteral("无法读取，") + kept;
    case SettingsWrite::Status::FileNotGbk:
        return file +
               QStringLiteral(
                   "是UTF-8编码的，不是本程序使用的GBK编码，为免两种编码混在一个文件里，") +
               kept + QStringLiteral("请用文本编辑器把该文件另存为GBK编码后再设置。");
    case SettingsWrite::Status::NotStorable:
    case SettingsWrite::Status::Written:
        break;
    }
    return QStringLiteral("设置中有无法保存的字符，") + kept;
}

} // namespace

SettingsDialog::SettingsDialog(SettingsServices services, SettingsHost host, QWidget* parent)
    : QDialog(parent), services_(std::move(services)), host_(std::move(host)),
      ui_(std::make_unique<Ui::SettingsDialog>()), probe_(new HeadOfficeProbe(this))
{
    ui_->setupUi(this);
    CheckedRadioFocus::install(*this);
    SwitchPagesFromAnyControl(*ui_->选择夹1);
    setFixedSize(420, 308);

    // The tariff boxes take digits only, the price with "." as its point whatever the
    // language of the desktop.
    ui_->最小单位编辑框->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,5}")), ui_->最小单位编辑框));
    ui_->最小金额编辑框->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,6}(\\.[0-9]{0,4})?")), ui_->最小金额编辑框));

    // The controls' places are given on the whole tab control, tabs included; each page
    // starts below the tabs, wherever the style puts them.
    for (QWidget* page : {ui_->基本页, ui_->费率页, ui_->皮肤页, ui_->总店页, ui_->数据页}) {
        for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            control->setProperty(DesignGeometry, control->geometry());
        page->installEventFilter(this);
        placeOnTabControl(page);
    }

    // A skin's button padding would leave no room for "…" in a button 16 pixels high.
    ui_->按钮1->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));

    fillFromSettingsFile();

    connect(ui_->修改选择框, &QCheckBox::toggled, ui_->机器数量编辑框, &QWidget::setEnabled);
    connect(ui_->最小单位编辑框, &QLineEdit::textChanged, this, &SettingsDialog::showPerHourCharge);
    connect(ui_->最小金额编辑框, &QLineEdit::textChanged, this, &SettingsDialog::showPerHourCharge);
    connect(ui_->按钮1, &QPushButton::clicked, this, &SettingsDialog::PickSkinFile);
    connect(ui_->测试连接按钮, &QPushButton::clicked, this,
            &SettingsDialog::TestHeadOfficeConnection);
    connect(probe_, &HeadOfficeProbe::finished, this, &SettingsDialog::reportProbe);
    connect(ui_->显示口令按钮, &QPushButton::clicked, this, [this] {
        if (host_.showDataPassPhrase)
            host_.showDataPassPhrase();
    });
    connect(ui_->设置按钮, &QPushButton::clicked, this, &SettingsDialog::SaveSettings);
    connect(ui_->设置取消按钮, &QPushButton::clicked, this, &QDialog::reject);
}

SettingsDialog::~SettingsDialog() = default;

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        placeOnTabControl(qobject_cast<QWidget*>(watched));
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::placeOnTabControl(QWidget* page)
{
    if (page == nullptr)
        return;
    const QPoint offset = page->mapTo(ui_->选择夹1, QPoint(0, 0));
    for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant design = control->property(DesignGeometry);
        if (design.isValid())
            control->setGeometry(design.toRect().translated(-offset));
    }
}

void SettingsDialog::fillFromSettingsFile()
{
    const SettingsFile& settings = services_.settings;
    ui_->修改选择框->setChecked(false);
    ui_->机器数量编辑框->setEnabled(false);
    ui_->网吧名称编辑框->setText(settings.cafeName());
    ui_->机器数量编辑框->setText(
        settings.ReadSetting(QStringLiteral("基本"), QStringLiteral("机器")));
    ui_->最小金额编辑框->setText(
        settings.ReadSetting(QStringLiteral("费率"), QStringLiteral("最小费率")));
    ui_->最小单位编辑框->setText(
        settings.ReadSetting(QStringLiteral("费率"), QStringLiteral("最小时间")));
    ui_->编辑框1->setText(settings.skinPath());
    showPerHourCharge();
    const QString mode = settings.ReadSetting(QStringLiteral("费率"), QStringLiteral("类型"));
    if (mode == u"1")
        ui_->单选框1->setChecked(true);
    else if (mode == u"2")
        ui_->单选框2->setChecked(true);
    else if (mode == u"3")
        ui_->单选框3->setChecked(true);
    ui_->提醒编辑框->setValue(settings.limitWarning());
    const QList<QString> headOffice = settings.readSettings(
        {{HeadOfficeSettings::section(), HeadOfficeSettings::branchKey()},
         {HeadOfficeSettings::section(), HeadOfficeSettings::connectionKey()}});
    ui_->分店编辑框->setText(headOffice[0]);
    ui_->连接编辑框->setText(headOffice[1]);
}

void SettingsDialog::showPerHourCharge()
{
    ShowValue(*ui_->设置计费标签, ui_->标签8->text(),
              PerHourCharge(ui_->最小金额编辑框->text(), ui_->最小单位编辑框->text()),
              ui_->标签10->text());
}

QString SettingsDialog::chosenChargeMode() const
{
    if (ui_->单选框1->isChecked())
        return QStringLiteral("1");
    if (ui_->单选框2->isChecked())
        return QStringLiteral("2");
    if (ui_->单选框3->isChecked())
        return QStringLiteral("3");
    return {};
}

void SettingsDialog::PickSkinFile()
{
    const std::optional<QString> path = services_.fileDialogs.openFileIn(
        ProgramFilePath(services_.programDir, QStringLiteral("Skins")), QStringLiteral("选择皮肤"));
    if (!path)
        return;
    // A file that is no skin would drop the look but leave the colours painted from the
    // last one (dark text on a dark ground), and come back at every start.
    if (!SkinFile::read(*path)) {
        refuse(QStringLiteral("不是有效的皮肤文件！"), ui_->按钮1);
        return;
    }
    // Stored first: a skin that could not be kept would be gone at the next start, so it is
    // not put on either.
    const SettingsWrite write =
        services_.settings.writeSettings({SettingsFile::skinPathChange(*path)});
    if (!write) {
        services_.messages.show(
            MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
            write.status == SettingsWrite::Status::NotStorable
                ? QStringLiteral("皮肤文件的路径中有无法保存的字符，皮肤没有更换。"
                                 "请把皮肤文件放到名称中没有这些字符的文件夹里再选择。")
                : writeFailure(write, services_.settings.path()));
        return;
    }
    services_.skins.ApplySkin(*path, this);
    host_.RecolorMainWindow();
    ui_->编辑框1->setText(*path);
}

void SettingsDialog::refuse(const QString& text, QWidget* correct)
{
    services_.messages.show(MessageIcon::Information, MessageButtons::Ok, QStringLiteral("错误"),
                            text);
    for (QWidget* page = correct->parentWidget(); page != nullptr; page = page->parentWidget()) {
        if (ui_->选择夹1->indexOf(page) >= 0) {
            ui_->选择夹1->setCurrentWidget(page);
            break;
        }
    }
    correct->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(correct))
        edit->selectAll();
}

bool SettingsDialog::acceptable()
{
    if (!storable(ui_->网吧名称编辑框->text())) {
        refuse(QStringLiteral("网吧名称中有无法保存的字符，请重新输入网吧名称！"),
               ui_->网吧名称编辑框);
        return false;
    }
    // A unit of no minutes would bill every session nothing.
    if (!isWholeNumber(ui_->最小单位编辑框->text(), 1, 99999)) {
        refuse(QStringLiteral("最小计时单位必须是大于0的整数！"), ui_->最小单位编辑框);
        return false;
    }
    // An empty price (or a lone ".") reads as 0 and would bill every session nothing
    // without anyone meaning it; a 0 typed on purpose is free play.
    const QString price = ui_->最小金额编辑框->text();
    if (std::none_of(price.cbegin(), price.cend(), [](QChar c) { return c.isDigit(); })) {
        refuse(QStringLiteral("最小单位金额不能为空！"), ui_->最小金额编辑框);
        return false;
    }
    // Without a charge mode the tariff has no rule and bills nothing either.
    if (chosenChargeMode().isEmpty()) {
        refuse(QStringLiteral("请选择计费方式！"), ui_->单选框1);
        return false;
    }
    if (!headOfficeAcceptable())
        return false;
    if (!ui_->修改选择框->isChecked())
        return true;
    // No machine would empty the table; a hundredth would break the two-digit names.
    if (!isWholeNumber(ui_->机器数量编辑框->text(), 1, SettingsFile::MaximumMachineCount)) {
        refuse(QStringLiteral("机器数量必须是1到99之间的整数！"), ui_->机器数量编辑框);
        return false;
    }
    // The new table drops the running sessions without ledger records.
    const int busy = host_.busyMachineCount();
    return busy == 0 ||
           services_.messages.show(
               MessageIcon::Question, MessageButtons::YesNoDefaultNo, QStringLiteral("设置"),
               QStringLiteral("有") + QString::number(busy) +
                   QStringLiteral("台机器正在使用，修改机器数量会结束这些机器的计时且不记帐。"
                                  "确定要修改吗？")) == MessageAnswer::Yes;
}

HeadOfficeSettings SettingsDialog::typedHeadOffice() const
{
    // As the program reads them back from "mine.ini".
    return {ui_->分店编辑框->text().trimmed(), ui_->连接编辑框->text().trimmed()};
}

bool SettingsDialog::headOfficeAcceptable()
{
    const HeadOfficeSettings typed = typedHeadOffice();
    if (typed.branch.isEmpty() && typed.connection.isEmpty())
        return true; // a café on its own
    if (!storable(typed.connection)) {
        refuse(QStringLiteral("连接字符串中有无法保存的字符，请重新输入！"), ui_->连接编辑框);
        return false;
    }
    if (const QString problem = typed.branchProblem(); !problem.isEmpty()) {
        refuse(problem, ui_->分店编辑框);
        return false;
    }
    if (const QString problem = typed.connectionProblem(); !problem.isEmpty()) {
        refuse(problem, ui_->连接编辑框);
        return false;
    }
    return true;
}

void SettingsDialog::TestHeadOfficeConnection()
{
    if (probe_->isRunning() || !headOfficeAcceptable())
        return;
    const HeadOfficeSettings typed = typedHeadOffice();
    if (typed.branch.isEmpty() && typed.connection.isEmpty()) {
        refuse(typed.problem(), ui_->分店编辑框);
        return;
    }
    // The button keeps the focus and its place in the walk while the attempt runs; a
    // click meanwhile starts nothing.
    ui_->测试连接按钮->setText(QStringLiteral("正在测试…"));
    probe_->start(typed);
}

void SettingsDialog::reportProbe(const QString& why)
{
    ui_->测试连接按钮->setText(QStringLiteral("测试连接"));
    if (why.isEmpty() && host_.headOfficeReached)
        host_.headOfficeReached();
    if (why.isEmpty())
        services_.messages.show(MessageIcon::Information, MessageButtons::Ok,
                                QStringLiteral("测试连接"),
                                QStringLiteral("连接成功：总店数据库已就绪。"));
    else
        services_.messages.show(MessageIcon::Exclamation, MessageButtons::Ok,
                                QStringLiteral("测试连接"), QStringLiteral("连接失败：") + why);
}

void SettingsDialog::SaveSettings()
{
    if (!acceptable())
        return;
    const QString name = ui_->网吧名称编辑框->text();
    const bool newMachineCount = ui_->修改选择框->isChecked();
    QList<SettingChange> changes{
        SettingsFile::cafeNameChange(name),
        {QStringLiteral("费率"), QStringLiteral("最小费率"), ui_->最小金额编辑框->text()},
        {QStringLiteral("费率"), QStringLiteral("最小时间"), ui_->最小单位编辑框->text()},
    };
    // Without a chosen mode the file keeps whatever it had.
    if (const QString mode = chosenChargeMode(); !mode.isEmpty())
        changes.append({QStringLiteral("费率"), QStringLiteral("类型"), mode});
    if (newMachineCount)
        changes.append(
            {QStringLiteral("基本"), QStringLiteral("机器"), ui_->机器数量编辑框->text()});
    // A missing key already means the default: the file gains the key once it says more.
    if (const int warning = ui_->提醒编辑框->value();
        warning != SettingsFile::DefaultLimitWarning ||
        !services_.settings.ReadSetting(QStringLiteral("费率"), QStringLiteral("提醒")).isEmpty())
        changes.append(SettingsFile::limitWarningChange(warning));
    // A café on its own gains no section; one that leaves its chain keeps the section
    // with both keys empty.
    if (const HeadOfficeSettings headOffice = typedHeadOffice();
        !headOffice.branch.isEmpty() || !headOffice.connection.isEmpty() ||
        services_.settings.hasSection(HeadOfficeSettings::section())) {
        changes.append(
            {HeadOfficeSettings::section(), HeadOfficeSettings::branchKey(), headOffice.branch});
        changes.append({HeadOfficeSettings::section(), HeadOfficeSettings::connectionKey(),
                        headOffice.connection});
    }

    // One replacement of the file: a crash never leaves a new price with an old unit.
    const SettingsWrite write = services_.settings.writeSettings(changes);
    if (!write) {
        // Nothing changed, in the file or in the running program; the edits stay for
        // another try once the file is mended.
        services_.messages.show(MessageIcon::Stop, MessageButtons::Ok, QStringLiteral("错误"),
                                writeFailure(write, services_.settings.path()));
        return;
    }

    host_.setWindowTitle(ProgramTitle(name));
    // The running sessions are billed at the new tariff from the next tick on.
    services_.settings.LoadBillingSettings();
    if (newMachineCount) {
        host_.ResetMachineTable();
        host_.TimingTick();
    }
    accept();
}

} // namespace quorvel
