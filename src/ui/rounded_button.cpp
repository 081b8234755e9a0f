/*
 * Paints a rounded button and runs its command on the press itself instead of on release. Mouse,
 * Enter and accessibility clicks all lead to invoke, which checks state_ before running the
 * command and emitting the signal. state_ is also what the colours are chosen from, while
 * apply_state makes Qt's enabled flag and the cursor follow it.
 */
#include "ui/rounded_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/rounded_drawing.h"
#include "ui/theme.h"

namespace vexmoor::ui {

// No value gives 16 * 9 = 144 pixels; 10 characters give 90, raised to 120.
int RoundedButton::width_for_characters(std::optional<int> characters) {
    return std::max(120, characters.value_or(16) * 9);
}

// The order of the tests matters: a disabled login button must be caught before the general
// disabled case, which has other colours. An unknown variant gets the default colours, and a state
// other than "disabled" counts as enabled.
ButtonColors RoundedButton::colors_for(const QString& variant, const QString& state) {
    const bool login = variant == QLatin1String("login");
    if (login && state == QLatin1String("disabled")) {
        const QColor grey = qcolor(COLORS.disabled);
        return {grey, grey, qcolor(ACCENT_TEXT_COLOR)};
    }
    if (state == QLatin1String("disabled")) {
        const QColor grey = qcolor(DISABLED_BUTTON_COLOR);
        return {grey, grey, qcolor(DISABLED_BUTTON_TEXT_COLOR)};
    }
    if (login || variant == QLatin1String("accent")) {
        const QColor accent = qcolor(COLORS.accent);
        return {accent, accent, qcolor(ACCENT_TEXT_COLOR)};
    }
    // This is the one case where outline and fill are set apart, which gives the button a visible
    // border.
    return {qcolor(COLORS.surface_alt), qcolor(COLORS.text), qcolor(COLORS.text)};
}

RoundedButton::RoundedButton(QWidget* parent, const QString& text, Command command,
                             const RoundedButtonOptions& options)
    : QAbstractButton(parent),
      command_(std::move(command)),
      variant_(options.variant),
      radius_(options.radius),
      requested_width_(width_for_characters(options.width)),
      requested_height_(std::max(1, options.height)) {
    setText(text);
    setAccessibleName(text);
    setFont(make_font(UI_FONT_BOLD));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // paintEvent fills the whole rectangle, so Qt need not erase it first. Painting must go on
    // covering every pixel, or stale content shows.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The accessibility press action arrives as click(); mouse and keys invoke directly.
    connect(this, &QAbstractButton::clicked, this, [this] { invoke(); });
    apply_state(options.state);
}

void RoundedButton::configure(const RoundedButtonChange& change) {
    if (change.text) {
        setText(*change.text);
        setAccessibleName(*change.text);
    }
    // An optional that holds an empty function removes the command; an empty optional keeps the
    // current one.
    if (change.command) {
        command_ = *change.command;
    }
    if (change.state) {
        apply_state(*change.state);
    }
    if (change.width || change.height) {
        if (change.width) {
            requested_width_ = width_for_characters(*change.width);
        }
        if (change.height) {
            requested_height_ = std::max(1, *change.height);
        }
        // Layouts keep the old size hint until they are told that it changed.
        updateGeometry();
    }
    redraw();
}

void RoundedButton::invoke() {
    if (is_disabled()) {
        return;
    }
    // The command must leave this button alive, since the signal is emitted on it afterwards;
    // deleteLater is fine.
    if (command_) {
        command_();
    }
    emit invoked();
}

void RoundedButton::redraw() {
    update();
}

QSize RoundedButton::sizeHint() const {
    return QSize(requested_width_, requested_height_);
}

// Lets a layout squeeze the button down to its caption plus 16 pixels, but never asks for more
// than the requested width: with 120 requested, a 60-pixel caption gives 76 and a 200-pixel one
// gives 120.
QSize RoundedButton::minimumSizeHint() const {
    const int caption = fontMetrics().horizontalAdvance(text()) + 16;
    return QSize(std::min(requested_width_, caption), requested_height_);
}

void RoundedButton::apply_state(const QString& state) {
    // Stored first, because is_disabled reads it.
    state_ = state;
    const bool disabled = is_disabled();
    setEnabled(!disabled);
    const bool hand = !disabled || variant_ == QLatin1String("login");
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void RoundedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    const ButtonColors c = colors();
    painter.fillRect(rect(), widget_background(parentWidget()));
    draw_rounded_shape(painter, w, h, radius_, c.fill, c.outline);
    painter.setPen(c.caption);
    painter.setFont(font());
    painter.drawText(QRect(0, 0, w, h), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void RoundedButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Focus moves before the command runs, so a command that sets the focus elsewhere has the last
    // word.
    setFocus(Qt::MouseFocusReason);
    invoke();
}

void RoundedButton::mouseReleaseEvent(QMouseEvent* event) {
    // The press already acted; a release must not click a second time.
    event->accept();
}

void RoundedButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // A held key repeats; the repeats are swallowed so that the command runs once per press.
        if (!event->isAutoRepeat()) {
            invoke();
        }
        return;
    }
    // Other keys (Tab, arrows) keep their ordinary meaning; Space does not press.
    QWidget::keyPressEvent(event);
}

void RoundedButton::keyReleaseEvent(QKeyEvent* event) {
    // Goes past QAbstractButton, whose own handler deals with the release of Space as a click.
    QWidget::keyReleaseEvent(event);
}

}  // namespace vexmoor::ui
