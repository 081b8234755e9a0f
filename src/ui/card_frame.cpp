/*
 * Builds a card from nested frames and paints its rounded shape behind them. The constructor turns
 * padding and radius into fixed margins, then stacks an optional title and a stretching body
 * inside the content frame. Only the shape and its corners are painted here; the child widgets
 * draw themselves on top afterwards.
 */
#include "ui/card_frame.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/rounded_drawing.h"
#include "ui/style.h"
#include "ui/theme.h"

namespace vexmoor::ui {

// The content frame is square, so its margin is at least the radius; a smaller one would let it
// cover the rounded corners.
int CardFrame::inset_for(int radius) {
    return std::max(6, radius);
}

// Padding is measured from the card's edge, so the inset is taken off first. The defaults 12 and
// 10 leave 2, raised to 4, which puts the content 14 pixels in.
int CardFrame::inner_padding_for(int padding, int radius) {
    return std::max(4, padding - inset_for(radius));
}

int CardFrame::title_gap_for(int padding, int radius) {
    return std::max(6, inner_padding_for(padding, radius));
}

CardFrame::CardFrame(QWidget* parent, const QString& title, int padding, int radius,
                     const QColor& outer_bg)
    : QFrame(parent),
      outer_bg_(outer_bg.isValid() ? outer_bg : qcolor(COLORS.surface)),
      radius_(radius),
      inset_(inset_for(radius)),
      inner_padding_(inner_padding_for(padding, radius)),
      title_gap_(title_gap_for(padding, radius)) {
    setFrameShape(QFrame::NoFrame);
    set_widget_background(this, outer_bg_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(inset_, inset_, inset_, inset_);
    outer->setSpacing(0);

    content_ = new QFrame(this);
    content_->setObjectName(QStringLiteral("card_content"));
    set_style_name(content_, style_names::SURFACE);
    outer->addWidget(content_);

    auto* inner = new QVBoxLayout(content_);
    inner->setContentsMargins(inner_padding_, inner_padding_, inner_padding_, inner_padding_);
    inner->setSpacing(0);

    // Without a title no label and no gap are made, so title_label_ stays null and the body starts
    // right at the inner padding.
    if (!title.isEmpty()) {
        title_label_ = new QLabel(content_);
        title_label_->setObjectName(QStringLiteral("card_title"));
        // Plain text keeps a title that contains markup from being rendered as rich text.
        title_label_->setTextFormat(Qt::PlainText);
        title_label_->setText(title);
        title_label_->setAccessibleName(title);
        set_style_name(title_label_, style_names::PANEL_TITLE);
        inner->addWidget(title_label_, 0, Qt::AlignLeft);
        inner->addSpacing(title_gap_);
        setAccessibleName(title);
    }

    body_ = new QFrame(content_);
    body_->setObjectName(QStringLiteral("card_body"));
    set_style_name(body_, style_names::SURFACE);
    inner->addWidget(body_, 1);
}

void CardFrame::redraw() {
    update();
}

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame's own colour shows in the four corners outside the shape.
    painter.fillRect(rect(), outer_bg_);
    draw_rounded_shape(painter, std::max(1, width()), std::max(1, height()), radius_,
                       qcolor(COLORS.surface), qcolor(COLORS.border));
}

}  // namespace vexmoor::ui
