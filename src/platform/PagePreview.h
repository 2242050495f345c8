#pragma once

#include "PrintEngine.h"

#include <QDialog>

class QButtonGroup;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;

namespace quorvel {

class PrintOutput;

// "打印预览": the pages as they will be printed, with buttons that each take the focus in
// turn: "打印…" (also Ctrl+P) prints through `output` and closes the preview, "横向" and
// "纵向" lay the pages out again turned, "放大" and "缩小" zoom, "关闭" closes. The pages
// themselves take the focus too, so that the arrows and Page Up/Down scroll them.
class PagePreview final : public QDialog
{
    Q_OBJECT

public:
    PagePreview(QPrinter& printer, PagePainter paint, PrintOutput& output, QWidget* parent);
    ~PagePreview() override;

    [[nodiscard]] const QPrinter& printer() const { return printer_; }

private:
    void print();
    void turn(QPageLayout::Orientation orientation);
    [[nodiscard]] QPushButton* addButton(const QString& caption, const QString& name);

    QPrinter& printer_;
    PagePainter paint_;
    PrintOutput& output_;
    QPrintPreviewWidget* preview_ = nullptr;
    QButtonGroup* orientations_ = nullptr;
};

} // namespace quorvel
