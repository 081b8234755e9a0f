#include "ui/style.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <cstring>

#include "ui/theme.h"

namespace vexmoor::ui {

namespace {

QString hex(std::string_view color) {
    return QString::fromLatin1(color.data(), static_cast<qsizetype>(color.size()));
}

}  // namespace

void set_style_name(QWidget* widget, const char* name) {
    if (widget == nullptr || name == nullptr) {
        return;
    }
    widget->setProperty(STYLE_PROPERTY, QString::fromLatin1(name));
    // Fonts are set on the widget rather than in the sheet, so the fallback families apply.
    if (std::strcmp(name, style_names::TITLE) == 0) {
        widget->setFont(make_font(UI_TITLE_FONT));
    } else if (std::strcmp(name, style_names::PANEL_TITLE) == 0) {
        widget->setFont(make_font(UI_PANEL_TITLE_FONT));
    } else if (std::strcmp(name, style_names::ACCENT) == 0) {
        widget->setFont(make_font(UI_FONT_BOLD));
    }
    // A property change is not seen by the sheet until the widget is polished again.
    if (widget->style() != nullptr) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
    widget->update();
}

QString application_style_sheet() {
    const QString app_bg = hex(COLORS.app_bg);
    const QString surface = hex(COLORS.surface);
    const QString surface_alt = hex(COLORS.surface_alt);
    const QString field = hex(COLORS.field);
    const QString border = hex(COLORS.border);
    const QString text = hex(COLORS.text);
    const QString muted = hex(COLORS.muted);
    const QString accent = hex(COLORS.accent);
    const QString accent_dark = hex(COLORS.accent_dark);
    const QString white = hex(ACCENT_TEXT_COLOR);
    const QString bar = hex(PROGRESS_BAR_COLOR);

    QString sheet;
    // Frames and labels that carry a style name; plain frames paint their own colour.
    sheet += QStringLiteral(
                 "QFrame[vexmoorStyle=\"Surface\"], QFrame[vexmoorStyle=\"Header\"] "
                 "{ background-color: %1; border: none; }\n"
                 "QLabel { color: %2; }\n"
                 "QLabel[vexmoorStyle=\"Muted\"] { color: %3; }\n")
                 .arg(surface, text, muted);
    // Push buttons of the toolkit (dialogs); the rounded buttons paint themselves.
    sheet += QStringLiteral(
                 "QPushButton { background-color: %1; color: %2; border: 1px solid %3; "
                 "padding: 7px 10px; }\n"
                 "QPushButton[vexmoorStyle=\"Accent\"] { background-color: %4; color: %5; "
                 "border: 1px solid %4; padding: 8px 12px; }\n")
                 .arg(surface_alt, text, border, accent, white);
    // Themed entries (the rounded field's inner entry is flat: its frame draws the outline). The
    // text and hint colours come from the palette, so a field can switch them per state.
    sheet += QStringLiteral(
                 "QLineEdit { background-color: %1; border: 1px solid %2; "
                 "selection-background-color: %3; selection-color: %4; }\n"
                 "vexmoor--ui--RoundedEntry QLineEdit { border: none; padding: 0px; "
                 "background-color: %1; }\n")
                 .arg(field, border, accent_dark, white);
    // Combo boxes: the field and the list; a disabled one turns "surface_alt". The arrow is the
    // style's own, drawn in the palette's button-text colour: a style sheet can't draw a triangle.
    sheet += QStringLiteral(
                 "QComboBox { background-color: %1; color: %2; border: 1px solid %3; "
                 "padding: 4px 8px; selection-background-color: %1; selection-color: %2; }\n"
                 "QComboBox:disabled { background-color: %4; color: %5; }\n"
                 "QComboBox QAbstractItemView { background-color: %1; color: %2; "
                 "border: 1px solid %3; selection-background-color: %6; selection-color: %7; "
                 "outline: none; }\n")
                 .arg(field, text, border, surface_alt, muted, accent_dark, white);
    // Progress bars: teal bar in a "field" trough.
    sheet += QStringLiteral(
                 "QProgressBar { background-color: %1; border: 1px solid %2; color: transparent; "
                 "text-align: center; }\n"
                 "QProgressBar::chunk { background-color: %3; }\n")
                 .arg(field, border, bar);
    // The source list and its headings, and the read-only log.
    sheet += QStringLiteral(
                 "QTreeView, QTreeWidget, QListView, QPlainTextEdit, QTextEdit { "
                 "background-color: %1; color: %2; border: 1px solid %3; "
                 "selection-background-color: %4; selection-color: %5; }\n"
                 "QTreeView[vexmoorStyle=\"Source\"]::item { height: 26px; }\n"
                 "QTreeView::item:selected { background-color: %4; color: %5; }\n"
                 "QHeaderView::section { background-color: %6; color: %2; border: none; "
                 "border-right: 1px solid %3; border-bottom: 1px solid %3; padding: 4px 6px; }\n")
                 .arg(field, text, border, accent_dark, white, surface_alt);
    // Scroll bars in the page's colours.
    sheet += QStringLiteral(
                 "QScrollBar:vertical { background-color: %1; width: 14px; margin: 0px; }\n"
                 "QScrollBar::handle:vertical { background-color: %2; min-height: 24px; "
                 "border-radius: 4px; margin: 2px; }\n"
                 "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical "
                 "{ height: 0px; }\n"
                 "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical "
                 "{ background: none; }\n")
                 .arg(app_bg, border);
    sheet += QStringLiteral("QToolTip { background-color: %1; color: %2; border: 1px solid %3; }\n")
                 .arg(surface, text, border);
    // The tray's own message balloon (where the desktop has no notification service) paints a
    // light yellow of its own: its labels keep dark text rather than the page's light one.
    sheet += QStringLiteral("QBalloonTip QLabel { color: %1; }\n").arg(app_bg);
    return sheet;
}

void configure_style(QApplication& app) {
    // Fusion takes every colour from the palette and the sheet; other styles keep native looks.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }

    QPalette palette;
    palette.setColor(QPalette::Window, qcolor(COLORS.surface));
    palette.setColor(QPalette::WindowText, qcolor(COLORS.text));
    palette.setColor(QPalette::Base, qcolor(COLORS.field));
    palette.setColor(QPalette::AlternateBase, qcolor(COLORS.surface));
    palette.setColor(QPalette::Text, qcolor(COLORS.text));
    palette.setColor(QPalette::PlaceholderText, qcolor(COLORS.muted));
    palette.setColor(QPalette::Button, qcolor(COLORS.surface_alt));
    palette.setColor(QPalette::ButtonText, qcolor(COLORS.text));
    palette.setColor(QPalette::Highlight, qcolor(COLORS.accent_dark));
    palette.setColor(QPalette::HighlightedText, qcolor(ACCENT_TEXT_COLOR));
    palette.setColor(QPalette::ToolTipBase, qcolor(COLORS.surface));
    palette.setColor(QPalette::ToolTipText, qcolor(COLORS.text));
    palette.setColor(QPalette::Link, qcolor(COLORS.accent));
    palette.setColor(QPalette::Disabled, QPalette::Text, qcolor(COLORS.muted));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, qcolor(COLORS.muted));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, qcolor(COLORS.muted));
    QApplication::setPalette(palette);

    // Standard fonts: body text, bold headings and buttons, small tooltips.
    QApplication::setFont(make_font(UI_FONT));
    QApplication::setFont(make_font(UI_FONT_BOLD), "QPushButton");
    QApplication::setFont(make_font(UI_FONT_BOLD), "QHeaderView");
    QToolTip::setFont(make_font(UI_SMALL_FONT));

    app.setStyleSheet(application_style_sheet());
}

}  // namespace vexmoor::ui
