// The application's style: Fusion recoloured by one style sheet, and the standard fonts.
#pragma once

#include <QString>

class QApplication;
class QWidget;

namespace vexmoor::ui {

// Style names a widget can carry; the style sheet matches them through a property.
namespace style_names {
inline constexpr const char* SURFACE = "Surface";         // frames
inline constexpr const char* HEADER = "Header";           // frames and labels of the header
inline constexpr const char* TITLE = "Title";             // labels in UI_TITLE_FONT
inline constexpr const char* MUTED = "Muted";             // labels in "muted"
inline constexpr const char* PANEL_TITLE = "PanelTitle";  // card titles
inline constexpr const char* ACCENT = "Accent";           // push buttons
inline constexpr const char* SCHEDULE = "Schedule";       // combo boxes
inline constexpr const char* SOURCE = "Source";           // the source tree view
}  // namespace style_names

// The property the style sheet matches style names on.
inline constexpr const char* STYLE_PROPERTY = "vexmoorStyle";

// Gives a widget a style name and, where the name carries a font, that font.
void set_style_name(QWidget* widget, const char* name);

// The whole style table as one sheet.
QString application_style_sheet();

// Fusion style, the standard fonts, the window colours and the style sheet, once at start.
void configure_style(QApplication& app);

}  // namespace vexmoor::ui
