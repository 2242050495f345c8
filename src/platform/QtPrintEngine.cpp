#include "QtPrintEngine.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <tuple>

namespace quorvel {

QtPrintEngine::QtPrintEngine() = default;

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

    QPrintPreviewDialog preview(printer_.get(), QApplication::activeWindow());
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&paint](QPrinter* printer) {
                         // A page the painter could not draw stays blank in the preview;
                         // there is nobody else to tell.
                         std::ignore = paint(*printer);
                     });
    preview.exec();
}

} // namespace quorvel
