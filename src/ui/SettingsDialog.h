#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

namespace Ui {
class SettingsDialog;
}

namespace quorvel {

class FileDialogs;
class HeadOfficeProbe;
struct HeadOfficeSettings;
class Messages;
class SettingsFile;
class SkinEngine;

// What the settings dialog reaches in the running program.
struct SettingsServices
{
    SettingsFile& settings;
    Messages& messages;
    FileDialogs& fileDialogs;
    SkinEngine& skins;
    QString programDir; // without a trailing separator
};

// What the main window does for the dialog: the dialog knows neither the window nor the
// machine table.
struct SettingsHost
{
    std::function<void(const QString& title)> setWindowTitle;
    std::function<void()> RecolorMainWindow;
    // Machines whose state is not "未知": a new machine count would drop their sessions.
    std::function<int()> busyMachineCount;
    std::function<void()> ResetMachineTable;
    std::function<void()> TimingTick;
    // "测试连接" reached the head office: what it refused before may go through now.
    std::function<void()> headOfficeReached;
    // "显示数据口令": the data folder's pass phrase, shown to the administrator alone.
    std::function<void()> showDataPassPhrase;
};

// "设置": the café's name and machine count, the tariff with its charge per hour, the
// skin, the head office of its chain, and the data folder's pass phrase. "设置" stores what the
// boxes hold in one replacement of "mine.ini" and brings the running program up to date; a skin
// picked on the third page is applied and stored at once, whichever button closes the dialog.
class SettingsDialog final : public QDialog
{
    Q_OBJECT

public:
    SettingsDialog(SettingsServices services, SettingsHost host, QWidget* parent);
    ~SettingsDialog() override;

    void PickSkinFile();
    void SaveSettings();
    // "测试连接": the head office as typed, tried without holding up the dialog.
    void TestHeadOfficeConnection();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillFromSettingsFile();
    void showPerHourCharge();
    [[nodiscard]] QString chosenChargeMode() const;
    // The checks before anything is written; false when the operator was told why not.
    [[nodiscard]] bool acceptable();
    [[nodiscard]] HeadOfficeSettings typedHeadOffice() const;
    // Whether the page "总店" can be stored; false when the operator was told why not.
    [[nodiscard]] bool headOfficeAcceptable();
    void reportProbe(const QString& why);
    void refuse(const QString& text, QWidget* correct);
    void placeOnTabControl(QWidget* page);

    SettingsServices services_;
    SettingsHost host_;
    std::unique_ptr<Ui::SettingsDialog> ui_;
    HeadOfficeProbe* probe_;
};

} // namespace quorvel
