/*
 * Wraps a frameless QLineEdit in a painted rounded shell whose outline shows the focus. The shell
 * takes no focus itself: a focus proxy hands it to the inner field, and an event filter on that
 * field reports back, updating focused_ and emitting the signals. Every redraw also places the
 * inner field anew, so its geometry follows the shell's size.
 */
#include "ui/rounded_entry.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>

#include "ui/rounded_drawing.h"
#include "ui/theme.h"

namespace vexmoor::ui {

namespace {

constexpr int TEXT_INSET_X = 10;
constexpr int TEXT_INSET_Y = 7;

}  // namespace

// No value gives 24 * 9 = 216 pixels; 10 characters give 90, raised to 140.
int RoundedEntry::width_for_characters(std::optional<int> characters) {
    return std::max(140, characters.value_or(24) * 9);
}

RoundedEntry::RoundedEntry(QWidget* parent, const RoundedEntryOptions& options)
    : QFrame(parent),
      shell_bg_(widget_background(parent)),
      radius_(options.radius),
      requested_width_(width_for_characters(options.width)),
      requested_height_(std::max(1, options.height)) {
    setFrameShape(QFrame::NoFrame);
    set_widget_background(this, shell_bg_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Must come before setFocusProxy, because Qt passes a later policy change on to the proxy, and
    // the inner field would then refuse focus too.
    setFocusPolicy(Qt::NoFocus);

    entry_ = new QLineEdit(this);
    entry_->setObjectName(QStringLiteral("entry"));
    entry_->setFrame(false);
    entry_->setFont(make_font(UI_FONT));
    entry_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Only whether the text is empty counts; the mask character itself comes from the widget
    // style.
    if (!options.show.isEmpty()) {
        entry_->setEchoMode(QLineEdit::Password);
    }
    QPalette palette = entry_->palette();
    palette.setColor(QPalette::Base, qcolor(COLORS.field));
    palette.setColor(QPalette::Text, qcolor(COLORS.text));
    palette.setColor(QPalette::PlaceholderText, qcolor(COLORS.muted));
    entry_->setPalette(palette);
    entry_->installEventFilter(this);
    setFocusProxy(entry_);

    place_entry();
}

QSize RoundedEntry::sizeHint() const {
    return QSize(requested_width_, requested_height_);
}

// The requested width is at least 140, so this comes to 60: both side insets and 40 pixels for
// text.
QSize RoundedEntry::minimumSizeHint() const {
    // Narrower than asked when the window has no room, as a packed field would be.
    return QSize(std::min(requested_width_, 2 * TEXT_INSET_X + 40), requested_height_);
}

// Recolours the real text only; the toolkit's own hint has its separate palette role, set in the
// constructor.
void RoundedEntry::set_placeholder_style(bool active) {
    QPalette palette = entry_->palette();
    palette.setColor(QPalette::Text, qcolor(active ? COLORS.muted : COLORS.text));
    entry_->setPalette(palette);
    redraw();
}

void RoundedEntry::redraw() {
    place_entry();
    update();
}

void RoundedEntry::focus_set() {
    // With this reason QLineEdit does not select its whole text, as it would after Tab.
    entry_->setFocus(Qt::OtherFocusReason);
}

void RoundedEntry::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), shell_bg_);
    const QColor outline = qcolor(focused_ ? COLORS.text : COLORS.border);
    draw_rounded_shape(painter, std::max(1, width()), std::max(1, height()), radius_,
                       qcolor(COLORS.field), outline);
}

void RoundedEntry::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    redraw();
}

// The filter runs before the line edit handles the event, so listeners of focus_entered act ahead
// of its own focus handling. The state is set before the signal, so they find it up to date. The
// event must be passed on: returning true would keep it from the field.
bool RoundedEntry::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry_) {
        if (event->type() == QEvent::FocusIn) {
            set_focused(true);
            emit focus_entered();
        } else if (event->type() == QEvent::FocusOut) {
            set_focused(false);
            emit focus_left();
        }
    }
    return QFrame::eventFilter(watched, event);
}

void RoundedEntry::set_focused(bool focused) {
    focused_ = focused;
    redraw();
}

void RoundedEntry::place_entry() {
    // The typed text sits 10 pixels in from the sides and 7 from the top and bottom.
    entry_->setGeometry(TEXT_INSET_X, TEXT_INSET_Y, std::max(1, width() - 2 * TEXT_INSET_X),
                        std::max(1, height() - 2 * TEXT_INSET_Y));
}

}  // namespace vexmoor::ui
