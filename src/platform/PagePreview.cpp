/*
 * A modal print preview dialog: a row of buttons above a QPrintPreviewWidget that draws its pages
 * on the shared printer through the given page painter. Print, from its button or the standard
 * Print key, passes the printer and painter to the print output, and the dialog closes with accept
 * only when that succeeds. The two orientation buttons form one group, and the checked one starts
 * from the printer's page layout. Choosing one makes the preview draw its pages again in that
 * orientation. Close rejects the dialog.
 */
#include "PagePreview.h"

#include "CheckedRadioFocus.h"
#include "PrintOutput.h"

#include <QAction>
#include <QButtonGroup>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

namespace quorvel {

PagePreview::PagePreview(QPrinter& printer, PagePainter paint, PrintOutput& output, QWidget* parent)
    : QDialog(parent), printer_(printer), paint_(std::move(paint)), output_(output)
{
    setObjectName(QStringLiteral("PagePreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    // Each button is parented to the dialog, which deletes it, and the caller places it in a
    // layout.
    QPushButton* printButton = addButton(QStringLiteral("打印…"), QStringLiteral("打印按钮"));
    row->addWidget(printButton);
    row->addSpacing(16);
    QPushButton* landscape = addButton(QStringLiteral("横向"), QStringLiteral("横向按钮"));
    QPushButton* portrait = addButton(QStringLiteral("纵向"), QStringLiteral("纵向按钮"));
    // A QButtonGroup is exclusive by default, so only one orientation stays checked.
    orientations_ = new QButtonGroup(this);
    for (QPushButton* button : {landscape, portrait}) {
        button->setCheckable(true);
        orientations_->addButton(button);
        row->addWidget(button);
    }
    (printer_.pageLayout().orientation() == QPageLayout::Portrait ? portrait : landscape)
        ->setChecked(true);
    row->addSpacing(16);
    QPushButton* zoomIn = addButton(QStringLiteral("放大"), QStringLiteral("放大按钮"));
    QPushButton* zoomOut = addButton(QStringLiteral("缩小"), QStringLiteral("缩小按钮"));
    row->addWidget(zoomIn);
    row->addWidget(zoomOut);
    row->addStretch(1);
    QPushButton* close = addButton(QStringLiteral("关闭"), QStringLiteral("关闭按钮"));
    row->addWidget(close);

    // The preview works on printer_ itself, so an orientation chosen here is the one print() later
    // uses.
    preview_ = new QPrintPreviewWidget(&printer_, this);
    preview_->setObjectName(QStringLiteral("预览区"));
    column->addWidget(preview_, 1);
    // The pages are a control of their own: focused, the arrows and Page Up/Down scroll.
    if (auto* pages = preview_->findChild<QGraphicsView*>()) {
        pages->setObjectName(QStringLiteral("预览页面"));
        pages->setAccessibleName(QStringLiteral("打印预览页面"));
        pages->setFocusPolicy(Qt::StrongFocus);
    }
    // The preview asks for this again whenever it must redraw, for example after a turn, and each
    // time passes its own printer as the device.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* device) {
        // A page the painter could not draw stays blank in the preview; there is nobody
        // else to tell.
        std::ignore = paint_(*device);
    });

    // An action on the dialog itself takes the Print key from whichever control has the focus.
    auto* printShortcut = new QAction(this);
    printShortcut->setShortcut(QKeySequence::Print);
    addAction(printShortcut);
    connect(printShortcut, &QAction::triggered, this, &PagePreview::print);
    connect(printButton, &QPushButton::clicked, this, &PagePreview::print);
    connect(landscape, &QPushButton::clicked, this, [this] { turn(QPageLayout::Landscape); });
    connect(portrait, &QPushButton::clicked, this, [this] { turn(QPageLayout::Portrait); });
    connect(zoomIn, &QPushButton::clicked, preview_, [this] { preview_->zoomIn(); });
    connect(zoomOut, &QPushButton::clicked, preview_, [this] { preview_->zoomOut(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Tab moves along the button row in order; the pages come last, and only when the preview has
    // its view.
    setTabOrder(printButton, landscape);
    setTabOrder(landscape, portrait);
    setTabOrder(portrait, zoomIn);
    setTabOrder(zoomIn, zoomOut);
    setTabOrder(zoomOut, close);
    if (QWidget* pages = preview_->findChild<QGraphicsView*>())
        setTabOrder(close, pages);
    CheckedRadioFocus::install(*this);
    resize(900, 700);
    // The focused button in a dialog takes Enter, so Enter prints at once.
    printButton->setFocus();
}

PagePreview::~PagePreview() = default;

QPushButton* PagePreview::addButton(const QString& caption, const QString& name)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    return button;
}

// When printing fails or is cancelled, the preview stays open so the user can try again.
void PagePreview::print()
{
    if (output_.print(printer_, paint_))
        accept();
}

void PagePreview::turn(QPageLayout::Orientation orientation)
{
    // The printer takes the orientation, and the pages are drawn again on it: the rows
    // fall onto pages of the new shape.
    preview_->setOrientation(orientation);
}

} // namespace quorvel
