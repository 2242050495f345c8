#pragma once

#include "platform/PrintOutput.h"

#include <QBuffer>
#include <QList>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrinter>

namespace quorvel::test {

// Takes what the preview prints, without a printer: the orientation of each print, and
// whether its pages could be drawn, on a PDF page of the printer's layout.
class RecordingPrintOutput final : public PrintOutput
{
public:
    [[nodiscard]] bool print(QPrinter& printer, const PagePainter& paint) override
    {
        orientations.append(printer.pageLayout().orientation());
        QBuffer pages;
        pages.open(QIODevice::WriteOnly);
        QPdfWriter writer(&pages);
        const bool laidOut = writer.setPageLayout(printer.pageLayout());
        painted.append(laidOut && paint(writer));
        return true;
    }

    QList<QPageLayout::Orientation> orientations;
    QList<bool> painted;
};

} // namespace quorvel::test
