/*
 * Turns the palette's colour texts and font specs into Qt objects, and keeps a background colour
 * on individual widgets. The colour is stored as a dynamic property, so set_widget_background and
 * widget_background need no shared table and the value goes away with the widget.
 */
#include "ui/theme.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace vexmoor::ui {

namespace {

// The property that holds a plain widget's own background colour.
constexpr const char* BACKGROUND_PROPERTY = "vexmoorBackground";

}  // namespace

QColor qcolor(std::string_view hex) {
    return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

QFont make_font(FontSpec spec) {
    QFont font;
    // Asked by name first; where the family is missing the next one that exists is used.
    font.setFamilies({QString::fromLatin1(UI_FONT_FAMILY.data(), UI_FONT_FAMILY.size()),
                      QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPointSize(spec.point_size);
    font.setBold(spec.bold);
    return font;
}

QFont make_fixed_font(int point_size) {
    QFont font;
    font.setFamilies({QString::fromLatin1(FIXED_FONT_FAMILY.data(), FIXED_FONT_FAMILY.size()),
                      QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    // Steers Qt to another fixed-width font if none of the named families is installed.
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(point_size);
    return font;
}

QColor widget_background(const QWidget* widget, const QColor& fallback) {
    if (widget == nullptr) {
        return fallback;
    }
    const QVariant value = widget->property(BACKGROUND_PROPERTY);
    // A widget without the property returns an invalid QVariant, which can't convert, so the
    // fallback is used.
    if (value.canConvert<QColor>()) {
        const QColor color = value.value<QColor>();
        if (color.isValid()) {
            return color;
        }
    }
    return fallback;
}

void set_widget_background(QWidget* widget, const QColor& color) {
    if (widget == nullptr) {
        return;
    }
    widget->setProperty(BACKGROUND_PROPERTY, color);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // Child widgets don't fill their background by default, so the palette colour alone would not
    // be painted.
    widget->setAutoFillBackground(true);
}

}  // namespace vexmoor::ui
