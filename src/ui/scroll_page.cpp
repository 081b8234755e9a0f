/*
 * Stacks sections on a canvas inside a scroll area and sends wheel turns to the page or to a view
 * within it. Adding, losing or changing a section asks for a layout, which runs later from the
 * event loop: it measures the sections, places them, then fits the canvas and its background to
 * the lowest one. Section resizes skip the measuring and only refit the canvas. The wheel is
 * handled apart from this, by a filter on the application that turns notches into page steps.
 */
#include "ui/scroll_page.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "ui/card_frame.h"
#include "ui/theme.h"

namespace vexmoor::ui {

PageCanvas::PageCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("main_canvas"));
    setAccessibleName(QStringLiteral("Main page"));
    set_widget_background(this, qcolor(COLORS.app_bg));
}

void PageCanvas::paintEvent(QPaintEvent*) {
    // The lowest layer: the page colour, then the cached background; sections paint above.
    QPainter painter(this);
    painter.fillRect(rect(), qcolor(COLORS.app_bg));
    background_.paint(painter);
}

ScrollPage::ScrollPage(QWidget* parent, const PageMetrics& metrics)
    : QScrollArea(parent), metrics_(metrics) {
    setObjectName(QStringLiteral("main_page"));
    setAccessibleName(QStringLiteral("Main page"));
    setFrameShape(QFrame::NoFrame);
    // The canvas size is set by hand in resizeEvent and refresh_scroll_region; a resizable widget
    // would have QScrollArea size it instead.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so the sections' width does not jump when the content starts to scroll.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    set_widget_background(viewport(), qcolor(COLORS.app_bg));
    set_widget_background(this, qcolor(COLORS.app_bg));

    // Created without a parent because setWidget below takes ownership.
    canvas_ = new PageCanvas();
    canvas_->resize(std::max(1, viewport()->width()), std::max(1, viewport()->height()));
    setWidget(canvas_);
}

ScrollPage::~ScrollPage() {
    // The sections die with the canvas after this object is gone; they must not call back.
    for (const MainSection& section : sections_) {
        section.widget->removeEventFilter(this);
        // This also cuts the destroyed handler, since that lambda was connected with the page as
        // its context object.
        disconnect(section.widget, nullptr, this, nullptr);
    }
    sections_.clear();
}

void ScrollPage::set_background(const QImage& source, const QPixmap& fallback) {
    canvas_->background().set_source(source);
    canvas_->background().set_fallback(fallback);
    canvas_->background().resize(canvas_->size());
    canvas_->update();
}

// The card is only a child of the canvas so far; it gets no place in the stack until it is passed
// to add_main_section.
CardFrame* ScrollPage::make_card(const QString& title, std::optional<int> padding) {
    return new CardFrame(canvas_, title, padding.value_or(metrics_.card_padding), CARD_RADIUS,
                         qcolor(COLORS.app_bg));
}

QWidget* ScrollPage::add_main_section(QWidget* widget, std::optional<int> gap) {
    if (widget == nullptr) {
        return nullptr;
    }
    if (widget->parentWidget() != canvas_) {
        widget->setParent(canvas_);
    }
    widget->move(metrics_.main_card_margin_x, metrics_.main_card_margin_y);
    // Needed even for a widget that was visible before, because setParent hides it.
    widget->show();
    sections_.push_back({widget, gap.value_or(metrics_.main_section_gap)});
    // Alongside the widget's own handling: a card still repaints its shape on every resize.
    widget->installEventFilter(this);
    // By the time destroyed is emitted the QWidget part is already gone, so the pointer is only
    // compared, never used.
    connect(widget, &QObject::destroyed, this, [this](QObject* gone) {
        std::erase_if(sections_, [gone](const MainSection& s) { return s.widget == gone; });
        resize_scroll_content();
    });
    resize_scroll_content();
    return widget;
}

void ScrollPage::sync_scroll_content_size() {
    // Cleared before the work, so a request raised while the sections are being measured or moved
    // queues another pass instead of being lost.
    sync_pending_ = false;
    const int cw = std::max(1, viewport()->width());
    const int ch = std::max(1, viewport()->height());

    std::vector<SectionRequest> requests;
    requests.reserve(sections_.size());
    // Heights are measured at this width. With margins of 20 and a limit of 900, a view 1000 wide
    // gives min(960, 900) = 900; a view 30 wide gives -10, raised to 1.
    const int width =
        std::max(1, std::min(cw - 2 * metrics_.main_card_margin_x, metrics_.main_card_max_width));
    for (const MainSection& section : sections_) {
        QWidget* widget = section.widget;
        if (QLayout* layout = widget->layout()) {
            layout->activate();  // finish pending layout work before asking for the height
        }
        // A negative height means the widget has no height that depends on width, so its size hint
        // decides. Either result is then raised to the minimum hint.
        int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
        if (height < 0) {
            height = widget->sizeHint().height();
        }
        height = std::max(height, widget->minimumSizeHint().height());
        requests.push_back({height, section.gap});
    }

    // Placements are matched to sections by index, so the layout must return one for each request,
    // in the same order.
    const PageLayout layout = layout_sections(cw, ch, requests, metrics_);
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const SectionPlacement& place = layout.sections[i];
        sections_[i].widget->setGeometry(place.x, place.y, place.width, place.height);
    }
    refresh_scroll_region();
}

void ScrollPage::resize_scroll_content() {
    if (sync_pending_) {
        return;
    }
    // Later requests return early until the sync runs. Nothing is lost by that, because the sync
    // reads the sections afresh when it starts.
    sync_pending_ = true;
    QPointer<ScrollPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->sync_scroll_content_size();
        }
    });
}

void ScrollPage::refresh_scroll_region() {
    const int vw = std::max(1, viewport()->width());
    const int vh = std::max(1, viewport()->height());
    int lowest = 0;
    for (const MainSection& section : sections_) {
        // QRect::bottom() is the last row inside the rectangle, hence the + 1: a section at y 10
        // with height 50 has bottom 59 and ends at 60.
        lowest = std::max(lowest, section.widget->geometry().bottom() + 1);
    }
    const int height = sections_.empty() ? vh : scroll_region_height(vh, lowest, metrics_);
    // QScrollArea watches its widget, so this resize re-enters through eventFilter; the nested
    // call finds the size already right and goes no further.
    if (canvas_->size() != QSize(vw, height)) {
        canvas_->resize(vw, height);
    }
    // The background covers the whole scrollable area; it is remade only when that size changes.
    canvas_->background().resize(canvas_->size());
    canvas_->update();
}

int ScrollPage::scroll_unit() const {
    // A view 600 high gives steps of 60; one under 10 high would give 0 and never move, hence the
    // minimum.
    return std::max(1, viewport()->height() / 10);
}

void ScrollPage::scroll_by_steps(int steps) {
    QScrollBar* bar = verticalScrollBar();
    // The scroll bar clamps the value to its range, so steps past either end stop there.
    bar->setValue(bar->value() + steps * scroll_unit());
}

void ScrollPage::resizeEvent(QResizeEvent* event) {
    // The canvas may grow here but does not lose height; the queued layout sets the exact height
    // once the sections have been placed.
    QScrollArea::resizeEvent(event);
    // Width follows the view at once so nothing paints at a stale width; the sections follow
    // when the event loop is idle.
    canvas_->resize(std::max(1, viewport()->width()),
                    std::max(canvas_->height(), std::max(1, viewport()->height())));
    resize_scroll_content();
}

bool ScrollPage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::LayoutRequest) {
        // A section asked for another height: place the sections anew.
        resize_scroll_content();
    } else if (type == QEvent::Resize) {
        refresh_scroll_region();
    }
    // The base class needs the canvas's own resize events to update the scroll bars, so this call
    // must stay.
    return QScrollArea::eventFilter(watched, event);
}

namespace {

// The list, text or tree view that holds `widget` (its viewport or scroll bar), if any, below
// the page.
QAbstractScrollArea* inner_view(QWidget* widget, const ScrollPage* page) {
    // Walks up from the widget under the wheel, so the innermost view wins. The cast below is
    // valid because the three accepted types derive from QAbstractScrollArea.
    for (QWidget* w = widget; w != nullptr && w != page; w = w->parentWidget()) {
        if (qobject_cast<QAbstractItemView*>(w) != nullptr ||
            qobject_cast<QTextEdit*>(w) != nullptr || qobject_cast<QPlainTextEdit*>(w) != nullptr) {
            return static_cast<QAbstractScrollArea*>(w);
        }
        if (w->isWindow()) {
            break;
        }
    }
    return nullptr;
}

bool can_move(const QAbstractScrollArea* view, bool up) {
    const QScrollBar* bar = view->verticalScrollBar();
    if (bar == nullptr) {
        return false;
    }
    // False at the end of the range, or when the content fits and minimum equals maximum; the
    // wheel then falls through to the page.
    return up ? bar->value() > bar->minimum() : bar->value() < bar->maximum();
}

// Sees events for the whole application, so it returns early for whatever is not a vertical wheel
// turn in the page's window. As a child of the page it is destroyed with it, which also removes
// the filter.
class WheelRouter : public QObject {
  public:
    explicit WheelRouter(ScrollPage* page) : QObject(page), page_(page) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || page_.isNull() || !watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        // Wheels over other windows (dialogs, pop-up lists) are theirs.
        if (widget->window() != page_->window()) {
            return false;
        }
        auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().y();
        if (delta == 0) {
            return false;
        }
        const bool up = delta > 0;
        if (const QAbstractScrollArea* view = inner_view(widget, page_.data())) {
            if (can_move(view, up)) {
                // Drops a partial notch meant for the page, so it does not count towards a later
                // page step.
                pending_ = 0;
                return false;  // the view scrolls itself
            }
        }
        // Fine-grained wheels send parts of a notch; whole notches make steps.
        if ((pending_ > 0) != up) {
            pending_ = 0;
        }
        pending_ += delta;
        // Three turns of 50 add up to 150: one notch of 120, with 30 kept. Division truncates
        // towards zero, so -150 likewise gives -1 and keeps -30.
        const int notches = pending_ / QWheelEvent::DefaultDeltasPerStep;
        pending_ -= notches * QWheelEvent::DefaultDeltasPerStep;
        if (notches != 0) {
            // A positive delta means up while positive steps go down, hence the sign change.
            page_->scroll_by_steps(-notches);
        }
        // Consumed even when no whole notch is reached yet; otherwise QScrollArea would also
        // scroll by its own amount.
        wheel->accept();
        return true;
    }

  private:
    QPointer<ScrollPage> page_;
    int pending_ = 0;
};

}  // namespace

void bind_scroll_wheel(ScrollPage* page) {
    if (page == nullptr || QCoreApplication::instance() == nullptr) {
        return;
    }
    if (page->property("vexmoorWheelBound").toBool()) {
        return;
    }
    // The mark is kept on the page itself, so a second call for the same page adds no second
    // router, which would count each turn again.
    page->setProperty("vexmoorWheelBound", true);
    QCoreApplication::instance()->installEventFilter(new WheelRouter(page));
}

}  // namespace vexmoor::ui
