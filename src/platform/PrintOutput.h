#pragma once

#include "PrintEngine.h"

class QPrinter;

namespace quorvel {

// Where the preview's "打印…" sends the pages: the operator chooses the printer, the
// paper and the copies, and the pages go there. Tests put a recorder in its place.
class PrintOutput
{
public:
    virtual ~PrintOutput() = default;

    // Prints what `paint` draws on `printer`, laid out as the preview shows it, once the
    // operator has agreed; false when nothing was printed.
    [[nodiscard]] virtual bool print(QPrinter& printer, const PagePainter& paint) = 0;
};

// Qt's print dialog over the preview, then the pages to the printer chosen there.
class QtPrintOutput final : public PrintOutput
{
public:
    [[nodiscard]] bool print(QPrinter& printer, const PagePainter& paint) override;
};

} // namespace quorvel
