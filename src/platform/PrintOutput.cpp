/*
 * Shows Qt's print dialog over the active window, and draws the pages only if the operator accepts
 * it.
 */
#include "PrintOutput.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace quorvel {

bool QtPrintOutput::print(QPrinter& printer, const PagePainter& paint)
{
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return paint(printer);
}

} // namespace quorvel
