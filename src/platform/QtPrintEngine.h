#pragma once

#include "PrintEngine.h"
#include "PrintOutput.h"

#include <memory>

class QPrinter;

namespace quorvel {

// The program's print preview over the active window, printing through Qt's print dialog
// or the output given. Its printer lives as long as the engine, so the printer, paper and
// copies the operator chose stay for the next print; each print sets only the orientation
// and the margins it asks for.
class QtPrintEngine final : public PrintEngine
{
public:
    QtPrintEngine();
    explicit QtPrintEngine(PrintOutput& output);
    ~QtPrintEngine() override;
    QtPrintEngine(const QtPrintEngine&) = delete;
    QtPrintEngine& operator=(const QtPrintEngine&) = delete;

    void showPreview(const PrintSettings& settings, const PagePainter& paint) override;

private:
    QtPrintOutput qtOutput_;
    PrintOutput& output_;
    std::unique_ptr<QPrinter> printer_; // made at the first print: it asks the system's printers
};

} // namespace quorvel
