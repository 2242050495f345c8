#pragma once

#include "app/CounterServices.h"
#include "app/DatabaseCommands.h"
#include "operators/OperatorCommands.h"
#include "sessions/LimitWarnings.h"
#include "sessions/SessionChanges.h"
#include "sessions/SessionCommands.h"
#include "storage/History.h"

#include <QColor>
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <memory>

class QLabel;
class QToolBar;

namespace Ui {
class MainWindow;
}

namespace quorvel {

class FocusReturn;
class HeadOfficeBranch;
class LimitNotice;

// The operator's desk: the machine list, the inputs for a new session, the toolbar, the
// menus, the status bar, the clock and the three-second timing tick.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(CounterServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Status-bar panel texts by index: 0 operator, 1 clock, 2 idle count, 3 home page. A
    // café of a chain has a fifth, "面板4", for its head office, before the home page.
    void setPanelText(int panel, const QString& text);
    [[nodiscard]] QString panelText(int panel) const;

    void UpdateIdleStatus();
    // Every row idle and the timing table rewritten; `entry` logs the action that asked.
    void ResetMachineTable(const std::optional<AuditEntry>& entry = {});
    // What the timing timer runs every three seconds.
    void runTimingTick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Tab and Shift+Tab walk the window's controls in reading order.
    void setKeyboardOrder();
    void OnMainWindowCreated();
    // Keeps the list, the session inputs and the button "上机" fitted to the window.
    void applyLayout();
    void OnMainWindowDestroyed();
    // A settings file that cannot be read as GBK is reported before anything is read from it.
    void reportUnreadableSettings();
    // Follows the section "总店" of the settings; settings that cannot be used are reported.
    void followHeadOffice();
    void ShowCafeNameInTitle();
    void RestoreMachineTable();
    void fillSelector();
    void OnMachineListClicked();
    // Makes `row` the machine the commands act on, as a click on it does.
    void chooseRow(int row);
    // A machine's number half typed, on the list or in the selector, is dropped.
    void abandonTyping();
    void showClock();
    void showLimitWarnings();
    void selectSkin();
    void RecolorMainWindow();
    // The window's widgets that show the skin's colour.
    [[nodiscard]] QList<QWidget*> paintedWidgets();

    // The guarded commands ask first; a refusal names the operator's category.
    [[nodiscard]] bool permitted();
    // A log entry of the operator logged in, now.
    [[nodiscard]] AuditEntry entry(const QString& action, const QString& details) const;
    // What the log says of a re-created database.
    [[nodiscard]] QString rebuiltDetails() const;
    // The settings the settings dialog changes, in LoggedSettingKeys order.
    [[nodiscard]] QList<QString> loggedSettings() const;
    void ResetTimingCommand();
    void RebuildTimingDatabase();
    void RebuildLedgerDatabase();
    void openSettingsDialog();
    // Asks the administrator's password again, then shows the data folder's pass phrase.
    void showDataPassPhrase();
    // "&L.历史帐目": the history window, for those with the right, while the history is open.
    void openHistoryWindow();
    void startSession();
    void endSession();
    // Once, at the counter, when the ledger's file was found damaged: from then on no
    // check-out goes into it.
    void reportLedgerDamage();
    // The list's current row, -1 when there is none.
    [[nodiscard]] int listRow() const;

    CounterServices services_;
    std::unique_ptr<Ui::MainWindow> ui_;
    QToolBar* toolbar_ = nullptr;
    std::array<QLabel*, 4> panels_{};
    QTimer timingTimer_; // 计时时钟
    QTimer clockTimer_;  // 时间时钟
    // What the session commands and changes share, made once for both.
    SessionServices sessionServices_;
    SessionCommands sessions_;
    SessionChanges changes_;
    OperatorCommands operators_;
    DatabaseCommands databaseCommands_;
    LimitWarnings warnings_;
    LimitNotice* notice_ = nullptr;
    // Gives the focus back to the window the operator was in when a dialog closes.
    std::unique_ptr<FocusReturn> focusReturn_;
    // Made once the history is open, whose outbox it sends from; gone before it closes.
    std::unique_ptr<HeadOfficeBranch> headOffice_;

    QColor SkinColor;
    int SelectedRow = 0;
    QString SelectedRemark;
    bool ledgerDamageReported_ = false;
    // The table restored at start-up is exactly what the timing file holds.
    bool restoredAsStored_ = false;
};

} // namespace quorvel
