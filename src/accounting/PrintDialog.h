#pragma once

#include "platform/PrintEngine.h"

#include <QDialog>
#include <memory>

class QAbstractItemModel;

namespace Ui {
class PrintDialog;
}

namespace quorvel {

class Clock;
class SettingsFile;

// What printing the machine table reads and where it prints.
struct PrintServices
{
    const QAbstractItemModel& list; // the machine table, as the main window shows it
    const SettingsFile& settings;   // the café's name
    PrintEngine& engine;
    const Clock& clock;
    const QString& CurrentOperator;
};

// The dialog "打印记录": the page orientation, then "预览打印" builds the printout of the
// machine table as it is at that moment, shows the preview, and closes the dialog.
class PrintDialog final : public QDialog
{
    Q_OBJECT

public:
    PrintDialog(PrintServices services, QWidget* parent);
    ~PrintDialog() override;

    [[nodiscard]] PageOrientation chosenOrientation() const;

private:
    void previewAndPrint();

    PrintServices services_;
    std::unique_ptr<Ui::PrintDialog> ui_;
};

} // namespace quorvel
