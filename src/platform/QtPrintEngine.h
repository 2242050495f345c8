#pragma once

#include "PrintEngine.h"

#include <memory>

class QPrinter;

namespace quorvel {

// Qt's print preview over the active window. Its printer lives as long as the engine, so
// the printer, paper and copies the operator chose stay for the next print; each print
// sets only the orientation and the margins it asks for.
class QtPrintEngine final : public PrintEngine
{
public:
    QtPrintEngine();
    ~QtPrintEngine() override;
    QtPrintEngine(const QtPrintEngine&) = delete;
    QtPrintEngine& operator=(const QtPrintEngine&) = delete;

    void showPreview(const PrintSettings& settings, const PagePainter& paint) override;

private:
    std::unique_ptr<QPrinter> printer_; // made at the first print: it asks the system's printers
};

} // namespace quorvel
