// The fixed look: palette, fonts, corner radii and the widget background lookup.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <string_view>

class QWidget;

namespace vexmoor::ui {

// The palette. Every colour of the window comes from here or from the short fixed list below.
struct Palette {
    std::string_view app_bg = "#06101d";
    std::string_view surface = "#101b2b";
    std::string_view surface_alt = "#182841";
    std::string_view field = "#0a1220";
    std::string_view border = "#2c405f";
    std::string_view text = "#f3f7ff";
    std::string_view muted = "#aebbd0";
    std::string_view footer = "#8ea0b9";
    std::string_view accent = "#2f80ed";
    std::string_view accent_dark = "#1f65bd";
    std::string_view disabled = "#6d7684";

    // Lookup by name ("app_bg", "surface", ...); an unknown name gives "surface".
    constexpr std::string_view at(std::string_view name) const {
        if (name == "app_bg")
            return app_bg;
        if (name == "surface_alt")
            return surface_alt;
        if (name == "field")
            return field;
        if (name == "border")
            return border;
        if (name == "text")
            return text;
        if (name == "muted")
            return muted;
        if (name == "footer")
            return footer;
        if (name == "accent")
            return accent;
        if (name == "accent_dark")
            return accent_dark;
        if (name == "disabled")
            return disabled;
        return surface;
    }
};

inline constexpr Palette COLORS{};

// Colours outside the palette, each with one use.
inline constexpr std::string_view ACCENT_TEXT_COLOR = "#ffffff";
inline constexpr std::string_view PROGRESS_BAR_COLOR = "#23b6aa";
inline constexpr std::string_view DISABLED_BUTTON_COLOR = "#d8d8d2";
inline constexpr std::string_view DISABLED_BUTTON_TEXT_COLOR = "#8d8d8d";
inline constexpr std::string_view LOGIN_ERROR_COLOR = "#ff8787";
// Laid over the background picture to darken it to the page's navy.
inline QColor background_veil_color() {
    return QColor(3, 12, 25, 112);
}

// A colour text of the palette as a QColor.
QColor qcolor(std::string_view hex);

inline constexpr int CARD_RADIUS = 10;
inline constexpr int CONTROL_RADIUS = 6;

inline constexpr std::string_view UI_FONT_FAMILY = "Segoe UI";
inline constexpr std::string_view FIXED_FONT_FAMILY = "Consolas";

// A named font: the family is always UI_FONT_FAMILY, with a fallback the system has.
struct FontSpec {
    int point_size = 10;
    bool bold = false;
};

inline constexpr FontSpec UI_FONT{10, false};
inline constexpr FontSpec UI_FONT_BOLD{10, true};
inline constexpr FontSpec UI_TITLE_FONT{20, true};
inline constexpr FontSpec UI_PANEL_TITLE_FONT{11, true};
inline constexpr FontSpec UI_SMALL_FONT{9, false};  // version footers, tooltips

// "Segoe UI" first, then the sans-serif families found on Linux.
QFont make_font(FontSpec spec);
// "Consolas" first, then a monospaced family found on Linux.
QFont make_fixed_font(int point_size = 10);

// The widget's own background colour (set with set_widget_background); widgets whose colour comes
// from the style sheet give `fallback`.
QColor widget_background(const QWidget* widget, const QColor& fallback = qcolor(COLORS.surface));
// Gives a plain widget its own background colour: painted behind its children and reported by
// widget_background, so rounded children can blend their corners into it.
void set_widget_background(QWidget* widget, const QColor& color);

}  // namespace vexmoor::ui
