#!/usr/bin/env bash
# Makes the skins in resources/Skins from one style-sheet template and a palette per
# skin, so that every skin styles the same controls and only the colours differ.
# The generated files are committed; run this again after changing the template or a
# palette. The file format is described in resources/Skins/README.md.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out="$here/../resources/Skins"
mkdir -p "$out"

# The template. The first line is the declaration the skin engine reads: the colour the
# program paints behind its own labels, radio buttons and lists. The main window's
# inputs are only 16 to 20 pixels high, hence the small paddings.
template=$(cat <<'QSS'
/* quorvel-skin background: @BG@ */
/* @TITLE@ */

QWidget {
    color: @TEXT@;
    selection-background-color: @ACCENT@;
    selection-color: @ONACCENT@;
}
QWidget:disabled { color: @DISABLED@; }

QMainWindow, QDialog { background-color: @BG@; }

/* Menus */
QMenuBar {
    background-color: @BAR@;
    border-bottom: 1px solid @BORDER@;
}
QMenuBar::item { background: transparent; padding: 3px 8px; }
QMenuBar::item:selected { background-color: @HOVER@; border-radius: 3px; }
QMenuBar::item:pressed { background-color: @ACCENT@; color: @ONACCENT@; }
QMenu {
    background-color: @POPUP@;
    border: 1px solid @BORDER@;
    padding: 3px 0px;
}
QMenu::item { padding: 4px 24px 4px 20px; background: transparent; }
QMenu::item:selected { background-color: @ACCENT@; color: @ONACCENT@; }
QMenu::item:disabled { color: @DISABLED@; }
QMenu::separator { height: 1px; background: @BORDER@; margin: 3px 6px; }

/* Toolbar */
QToolBar {
    background-color: @BG@;
    border: none;
    border-bottom: 1px solid @BORDER@;
    spacing: 2px;
    padding: 2px;
}
QToolBar::separator { background: @BORDER@; width: 1px; margin: 4px 3px; }
QToolButton {
    background: transparent;
    border: 2px solid transparent;
    border-radius: 4px;
    padding: 1px 3px;
    outline: none;
}
QToolButton:hover { background-color: @HOVER@; border-color: @BORDER@; }
QToolButton:pressed, QToolButton:checked { background-color: @PRESSED@; border-color: @ACCENT@; }
QToolButton:focus { border-color: @FOCUS@; }

/* Buttons */
QPushButton {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 @BUTTONTOP@, stop: 1 @BUTTON@);
    border: 1px solid @BORDER@;
    border-radius: 3px;
    padding: 2px 12px;
    min-height: 16px;
    outline: none;
}
QPushButton:hover { background-color: @HOVER@; border-color: @ACCENT@; }
QPushButton:pressed { background-color: @PRESSED@; }
QPushButton:default { border: 1px solid @ACCENT@; }
QPushButton:focus { border: 2px solid @FOCUS@; padding: 1px 11px; }
QPushButton:disabled { background-color: @BG@; border-color: @BORDER@; }

/* Text inputs and drop-down lists: small paddings, the main window's inputs are low */
QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateTimeEdit {
    background-color: @INPUT@;
    border: 1px solid @BORDER@;
    border-radius: 2px;
    padding: 0px 2px;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus,
QDoubleSpinBox:focus, QDateTimeEdit:focus { border: 2px solid @FOCUS@; padding: 0px 1px; }
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled { background-color: @BG@; }
QComboBox {
    background-color: @INPUT@;
    border: 1px solid @BORDER@;
    border-radius: 2px;
    padding: 0px 2px;
}
QComboBox:on { border-color: @ACCENT@; }
QComboBox:focus { border: 2px solid @FOCUS@; padding: 0px 1px; }
QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: center right;
    width: 14px;
    border: none;
    border-left: 1px solid @BORDER@;
}
/* The arrows are wedges of a conical gradient, so that a skin needs no picture files:
   seen from the tip, the colour fills the angles between 50 and 130 degrees. */
QComboBox::down-arrow {
    width: 9px;
    height: 5px;
    background-color: qconicalgradient(cx: 0.5, cy: 1, angle: 0, stop: 0 transparent,
        stop: 0.138 transparent, stop: 0.139 @TEXT@, stop: 0.361 @TEXT@,
        stop: 0.362 transparent, stop: 1 transparent);
}
QSpinBox::up-button, QDoubleSpinBox::up-button, QDateTimeEdit::up-button {
    subcontrol-origin: border;
    subcontrol-position: top right;
    width: 14px;
    border: none;
    border-left: 1px solid @BORDER@;
}
QSpinBox::down-button, QDoubleSpinBox::down-button, QDateTimeEdit::down-button {
    subcontrol-origin: border;
    subcontrol-position: bottom right;
    width: 14px;
    border: none;
    border-left: 1px solid @BORDER@;
}
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow, QDateTimeEdit::up-arrow {
    width: 7px;
    height: 4px;
    background-color: qconicalgradient(cx: 0.5, cy: 0, angle: 0, stop: 0 transparent,
        stop: 0.638 transparent, stop: 0.639 @TEXT@, stop: 0.861 @TEXT@,
        stop: 0.862 transparent, stop: 1 transparent);
}
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow, QDateTimeEdit::down-arrow {
    width: 7px;
    height: 4px;
    background-color: qconicalgradient(cx: 0.5, cy: 1, angle: 0, stop: 0 transparent,
        stop: 0.138 transparent, stop: 0.139 @TEXT@, stop: 0.361 @TEXT@,
        stop: 0.362 transparent, stop: 1 transparent);
}
/* A date box with a calendar opens it as a drop-down list opens its items: the same button
   and arrow. */
QDateTimeEdit::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: center right;
    width: 14px;
    border: none;
    border-left: 1px solid @BORDER@;
}
QDateTimeEdit[calendarPopup="true"]::down-arrow {
    width: 9px;
    height: 5px;
    background-color: qconicalgradient(cx: 0.5, cy: 1, angle: 0, stop: 0 transparent,
        stop: 0.138 transparent, stop: 0.139 @TEXT@, stop: 0.361 @TEXT@,
        stop: 0.362 transparent, stop: 1 transparent);
}
QComboBox QAbstractItemView {
    background-color: @POPUP@;
    border: 1px solid @BORDER@;
    selection-background-color: @ACCENT@;
    selection-color: @ONACCENT@;
}

/* Check marks and groups */
QRadioButton, QCheckBox {
    spacing: 4px;
    background: transparent;
    border: 2px solid transparent;
    border-radius: 2px;
    outline: none;
}
QRadioButton:focus, QCheckBox:focus { border-color: @FOCUS@; }
QRadioButton::indicator, QCheckBox::indicator {
    width: 12px;
    height: 12px;
    border: 1px solid @BORDER@;
    background-color: @INPUT@;
}
QRadioButton::indicator { border-radius: 7px; }
QCheckBox::indicator { border-radius: 2px; }
QRadioButton::indicator:hover, QCheckBox::indicator:hover { border-color: @ACCENT@; }
QRadioButton::indicator:checked {
    border-color: @ACCENT@;
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
        stop: 0 @ACCENT@, stop: 0.5 @ACCENT@, stop: 0.6 @INPUT@, stop: 1 @INPUT@);
}
QCheckBox::indicator:checked {
    border-color: @ACCENT@;
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.7, fx: 0.5, fy: 0.5,
        stop: 0 @ACCENT@, stop: 0.6 @ACCENT@, stop: 0.7 @INPUT@, stop: 1 @INPUT@);
}
QRadioButton::indicator:disabled, QCheckBox::indicator:disabled {
    border-color: @DISABLED@;
    background-color: @BG@;
}
QGroupBox {
    border: 1px solid @BORDER@;
    border-radius: 3px;
    margin-top: 6px;
}
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0px 3px; }
QTabWidget::pane { border: 1px solid @BORDER@; top: -1px; }
QTabBar::tab {
    background-color: @BAR@;
    border: 1px solid @BORDER@;
    padding: 3px 12px;
    margin-right: 1px;
}
QTabBar::tab:selected { background-color: @BG@; border-bottom-color: @BG@; }
QTabBar::tab:hover:!selected { background-color: @HOVER@; }
QTabBar { outline: none; }
QTabBar::tab:focus { border: 2px solid @FOCUS@; padding: 2px 11px; }

/* Lists and the machine table */
QAbstractItemView {
    background-color: @INPUT@;
    alternate-background-color: @ALTERNATE@;
    border: 1px solid @BORDER@;
    padding: 1px;
    gridline-color: @GRID@;
    outline: none;
}
QAbstractItemView:focus { border: 2px solid @FOCUS@; padding: 0px; }
/* A drop-down's items and a calendar's days have the focus whenever they are open: their
   selection shows it, and a frame would only take room the calendar lacks. */
QComboBox QAbstractItemView, QComboBox QAbstractItemView:focus { border: 1px solid @BORDER@; padding: 0px; }
QCalendarWidget QAbstractItemView, QCalendarWidget QAbstractItemView:focus { border: none; padding: 0px; }
QAbstractItemView::item:selected { background-color: @ACCENT@; color: @ONACCENT@; }
QAbstractItemView::item:selected:!active { background-color: @INACTIVE@; color: @TEXT@; }
/* A heading is painted to its right edge, past its last column, and needs no frame of its
   own inside its list's. */
QHeaderView { background-color: @HEADER@; border: none; padding: 0px; }
QHeaderView::section {
    background-color: @HEADER@;
    border: none;
    border-right: 1px solid @BORDER@;
    border-bottom: 1px solid @BORDER@;
    padding: 2px 4px;
}
QTableCornerButton::section { background-color: @HEADER@; border: none; }
QScrollBar:horizontal { height: 12px; background-color: @BAR@; border: none; margin: 0px; }
QScrollBar:vertical { width: 12px; background-color: @BAR@; border: none; margin: 0px; }
QScrollBar::handle { background-color: @BORDER@; border-radius: 4px; }
QScrollBar::handle:hover { background-color: @ACCENT@; }
QScrollBar::handle:horizontal { min-width: 24px; margin: 2px 0px; }
QScrollBar::handle:vertical { min-height: 24px; margin: 0px 2px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

/* Status bar */
QStatusBar { background-color: @BG@; border-top: 1px solid @BORDER@; }
QStatusBar::item { border: none; border-right: 1px solid @BORDER@; }
QStatusBar QLabel { padding: 0px 4px; }

QToolTip {
    background-color: @POPUP@;
    color: @TEXT@;
    border: 1px solid @BORDER@;
    padding: 2px;
}
QSS
)

# skin FILE TITLE then NAME=VALUE pairs for every @NAME@ of the template.
skin() {
    local file=$1 title=$2 text=$template pair
    shift 2
    text=${text//@TITLE@/$title}
    for pair in "$@"; do
        text=${text//@${pair%%=*}@/${pair#*=}}
    done
    if [[ $text == *@[A-Z]*@* ]]; then
        echo "make-skins: $file leaves a colour unset" >&2
        exit 1
    fi
    printf '%s\n' "$text" >"$out/$file"
}

# The default: calm blue-grey, dark text.
skin mxskin21.skn "默认皮肤：淡蓝灰" \
    BG='#dfe8f1' TEXT='#1b2633' DISABLED='#7d8a99' ACCENT='#2f6ea5' ONACCENT='#ffffff' \
    BAR='#d2deea' HOVER='#c9dbed' PRESSED='#b4cbe2' POPUP='#f7f9fc' BORDER='#9fb3c8' \
    BUTTONTOP='#f6f9fc' BUTTON='#dbe6f0' INPUT='#ffffff' ALTERNATE='#eef3f8' \
    GRID='#c5d3e1' HEADER='#cddbe8' FOCUS='#8e2a00' INACTIVE='#b4cbe2'

# Dark slate, light text: for a dim café.
skin night.skn "夜间皮肤：深石板" \
    BG='#2b323b' TEXT='#e8edf2' DISABLED='#7f8a96' ACCENT='#4a90d9' ONACCENT='#ffffff' \
    BAR='#232930' HOVER='#3b4654' PRESSED='#4a5868' POPUP='#323a44' BORDER='#56626f' \
    BUTTONTOP='#44505d' BUTTON='#3a444f' INPUT='#1f252c' ALTERNATE='#262d35' \
    GRID='#3d4752' HEADER='#37414c' FOCUS='#ffb347' INACTIVE='#384350'

# Warm sand, dark brown text.
skin sand.skn "暖色皮肤：沙黄" \
    BG='#f1e6d2' TEXT='#3b2a1a' DISABLED='#9a8a76' ACCENT='#a85a24' ONACCENT='#ffffff' \
    BAR='#e8d9bd' HOVER='#eed9b6' PRESSED='#e0c597' POPUP='#fffaf1' BORDER='#c8ad86' \
    BUTTONTOP='#fcf6ea' BUTTON='#ecdcc0' INPUT='#fffcf5' ALTERNATE='#f8f0e2' \
    GRID='#e2d2b6' HEADER='#e6d3b3' FOCUS='#2e4d9a' INACTIVE='#e0c597'

ls "$out"/*.skn
