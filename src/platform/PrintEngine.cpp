/*
 * Turns the program's print settings into a Qt page layout: always A4, with the orientation
 * carried over and the margins converted from tenths of a millimetre to millimetres.
 */
#include "PrintEngine.h"

#include <QMarginsF>
#include <QPageSize>

namespace quorvel {

QPageLayout PageLayoutOf(const PrintSettings& settings)
{
    // The defaults of 230 tenths each become 23.0 mm margins.
    const QMarginsF millimetres(settings.leftMargin / 10.0, settings.topMargin / 10.0,
                                settings.rightMargin / 10.0, settings.bottomMargin / 10.0);
    return QPageLayout(QPageSize(QPageSize::A4),
                       settings.orientation == PageOrientation::Portrait ? QPageLayout::Portrait
                                                                         : QPageLayout::Landscape,
                       millimetres, QPageLayout::Millimeter);
}

} // namespace quorvel
