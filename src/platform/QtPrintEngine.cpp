#include "QtPrintEngine.h"

#include "PagePreview.h"

#include <QApplication>
#include <QPrinter>
#include <tuple>

namespace quorvel {

QtPrintEngine::QtPrintEngine() : output_(qtOutput_) {}

QtPrintEngine::QtPrintEngine(PrintOutput& output) : output_(output) {}

QtPrintEngine::~QtPrintEngine() = default;

void QtPrintEngine::showPreview(const PrintSettings& settings, const PagePainter& paint)
{
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setPageSize(QPageSize(QPageSize::A4));
    }
    const QPageLayout layout = PageLayoutOf(settings);
    printer_->setPageOrientation(layout.orientation());
    // A printer that cannot print this close to the edge keeps its own least margins;
    // the drawing then fits the smaller page it reports.
    std::ignore = printer_->setPageMargins(layout.margins(), layout.units());

    PagePreview preview(*printer_, paint, output_, QApplication::activeWindow());
    preview.exec();
}

} // namespace quorvel
