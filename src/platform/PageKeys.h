#pragma once

class QTabWidget;

namespace quorvel {

// Ctrl+PgDown and Ctrl+Tab turn to the next page of a tab control, Ctrl+PgUp and
// Ctrl+Shift+Tab to the one before, from whichever control of its window has the focus,
// going round at the ends. Qt's own tab control hears Ctrl+Tab only from a control that
// lets it pass and Ctrl+PgDown not at all, and a date box or a list takes them for itself.
void SwitchPagesFromAnyControl(QTabWidget& tabs);

} // namespace quorvel
