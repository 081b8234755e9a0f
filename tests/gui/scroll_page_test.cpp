/*
 * Lays out scroll pages at chosen view sizes and checks where sections land, how far the page
 * scrolls, how the background picture is painted and cached, and which widget a wheel event moves.
 * Page measures come from a fixed screen size, so the expected numbers do not depend on the
 * machine. Layout tests add sections first, then call set_view_size, which also shows and settles
 * the page. Wheel tests build a WheelPage and send events straight to one of its widgets.
 */
#include "ui/scroll_page.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>

#include "gui/support/gui_test_support.h"
#include "ui/card_frame.h"
#include "ui/screen.h"
#include "ui/theme.h"

namespace vexmoor::ui {
namespace {

using test::pixel;
using test::render_widget;
using test::settle;

PageMetrics large_screen_page() {
    return page_metrics(vexmoor::configure_initial_window(1920, 1080).metrics);
}

// Resizes the page so that its view (without the scroll bar) is `width` x `height`.
void set_view_size(ScrollPage& page, int width, int height) {
    // The view is what remains beside the scroll bar, so the bar's width is added. This holds only
    // if the bar takes up its space even when nothing scrolls, which the ASSERT checks.
    page.resize(width + page.verticalScrollBar()->sizeHint().width(), height);
    page.show();
    settle();
    ASSERT_EQ(page.viewport()->width(), width);
}

QImage source_picture() {
    // One plain colour everywhere means that scaling or cropping cannot change a sampled pixel;
    // only the veil can.
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(QColor("#ffffff"));
    return image;
}

TEST(ScrollPage, SectionsShareTheCentredWidth) {
    const struct {
        int canvas_width;
        int x;
        int width;
    } cases[] = {{1900, 110, 1680}, {900, 56, 788}};
    // At 1900 the width stops at 1680 and the rest is shared: (1900 - 1680) / 2 = 110. At 900 the
    // side margins of 56 decide: 900 - 2 * 56 = 788.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.canvas_width);
        ScrollPage page(nullptr, large_screen_page());
        CardFrame* header = page.make_card();
        page.add_main_section(header, 22);
        CardFrame* settings = page.make_card(QStringLiteral("Backup Settings"));
        page.add_main_section(settings);
        set_view_size(page, c.canvas_width, 700);

        EXPECT_EQ(header->geometry().x(), c.x);
        EXPECT_EQ(header->width(), c.width);
        EXPECT_EQ(settings->geometry().x(), c.x);
        EXPECT_EQ(settings->width(), c.width);
        EXPECT_EQ(header->y(), 23);
        // The number given with a section is the gap below it, so the second card starts 22 under
        // the header.
        EXPECT_EQ(settings->y(), 23 + header->height() + 22);
        // Cards made by the page: page padding, card radius, corners in the page colour.
        EXPECT_EQ(settings->inner_padding(), 20 - 10);
        EXPECT_EQ(settings->radius(), CARD_RADIUS);
        EXPECT_EQ(settings->outer_bg(), qcolor(COLORS.app_bg));
    }
}

TEST(ScrollPage, AGrowingSectionPushesTheOnesBelow) {
    ScrollPage page(nullptr, large_screen_page());
    CardFrame* first = page.make_card(QStringLiteral("Activity"));
    auto* layout = new QVBoxLayout(first->body());
    auto* spacer = new QWidget(first->body());
    spacer->setFixedHeight(40);
    layout->addWidget(spacer);
    page.add_main_section(first);
    CardFrame* second = page.make_card(QStringLiteral("Progress"));
    page.add_main_section(second);
    set_view_size(page, 900, 600);
    const int before = second->y();

    spacer->setFixedHeight(140);
    // Qt posts layout changes as events, so the new height reaches the card and the section below
    // it only once those have run.
    settle();
    EXPECT_EQ(second->y(), before + 100);
}

TEST(ScrollPage, ScrollRegionEndsOneMarginUnderTheLastSection) {
    ScrollPage page(nullptr, large_screen_page());
    auto* tall = new QWidget;
    tall->setMinimumHeight(1000);
    page.add_main_section(tall, 23);
    set_view_size(page, 900, 400);
    // 23 + 1000 + 23.
    EXPECT_EQ(page.main_canvas()->height(), 1046);
    EXPECT_EQ(page.verticalScrollBar()->maximum(), 1046 - 400);

    // Content that fits: no scrolling at all.
    tall->setMinimumHeight(100);
    settle();
    // The sections need only 23 + 100 + 23 = 146, but the canvas is stretched to fill the view.
    EXPECT_EQ(page.main_canvas()->height(), 400);
    EXPECT_EQ(page.verticalScrollBar()->maximum(), 0);
}

TEST(ScrollPage, BackgroundIsPaintedBeneathTheCardsAndCachedPerSize) {
    ScrollPage page(nullptr, large_screen_page());
    page.set_background(source_picture());
    CardFrame* card = page.make_card(QStringLiteral("Progress"));
    page.add_main_section(card);
    set_view_size(page, 900, 500);

    const QImage image = render_widget(page.main_canvas());
    // White under the veil outside the card; the card's own fill over the picture.
    const QColor outside = image.pixelColor(10, 10);
    // (10, 10) lies above the first section, which starts at 23, and left of the margin of 56. The
    // tolerance of 2 allows for rounding when the veil is blended in.
    EXPECT_NEAR(outside.red(), 144, 2);
    EXPECT_NEAR(outside.blue(), 154, 2);
    EXPECT_EQ(pixel(image, card->x() + card->width() / 2, card->y() + card->height() / 2),
              "#101b2b");
    // The picture does not make a page that fits scroll: it covers exactly the scrollable area.
    EXPECT_EQ(page.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(page.main_canvas()->background().size(), page.viewport()->size());
    // The picture shows through the card's corners.
    EXPECT_EQ(pixel(image, card->x() + 1, card->y() + 1), pixel(image, 10, 10));
    EXPECT_TRUE(card->transparent_corners());

    // Paints do not remake the picture; a new size does, once.
    const int made = page.main_canvas()->background().render_count();
    page.main_canvas()->repaint();
    render_widget(&page);
    EXPECT_EQ(page.main_canvas()->background().render_count(), made);
    set_view_size(page, 700, 500);
    // The resize, show and settle in set_view_size may cause several layouts, but together they
    // may remake the picture only once.
    EXPECT_EQ(page.main_canvas()->background().render_count(), made + 1);
    EXPECT_EQ(page.main_canvas()->background().size(), page.main_canvas()->size());
}

TEST(ScrollPage, WithoutAPictureThePageColourShows) {
    ScrollPage page(nullptr, large_screen_page());
    page.set_background(QImage());
    page.add_main_section(page.make_card());
    set_view_size(page, 600, 300);
    EXPECT_EQ(pixel(render_widget(page.main_canvas()), 5, 5), "#06101d");
}

TEST(ScrollPage, TinyAndEmptyViewsLayOutWithoutError) {
    ScrollPage page(nullptr, large_screen_page());
    page.set_background(source_picture());
    page.resize(1, 1);
    page.show();
    settle();
    page.sync_scroll_content_size();  // no sections yet
    CardFrame* card = page.make_card(QStringLiteral("Activity"));
    page.add_main_section(card);
    page.resize(0, 0);
    settle();
    // The side margins alone are wider than this view, so widths have to be held at 1 instead of
    // going negative.
    EXPECT_GE(card->width(), 1);
    EXPECT_GE(page.main_canvas()->width(), 1);
    page.resize(300, 200);
    settle();
    EXPECT_EQ(card->x(), 56);
    EXPECT_FALSE(render_widget(&page).isNull());
    // Nothing tells the page in advance; it has to drop the section from its list by itself, or
    // later layouts would use a dangling pointer.
    delete card;  // a section that goes away leaves the page working
    settle();
    EXPECT_TRUE(page.main_sections().empty());
}

void send_wheel(QWidget* target, int delta) {
    // Wheel angles come in eighths of a degree, 120 to a notch, and negative values scroll down.
    // The pixel delta is left empty so that only the angle counts. sendEvent returns after
    // handling, so scroll bars can be read straight away.
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// A page taller than its view, with an activity log that has more lines than it shows.
struct WheelPage {
    // The window owns the whole tree; the raw pointers below are valid only as long as it lives.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ScrollPage* page = nullptr;
    QPlainTextEdit* log = nullptr;
    QLabel* label = nullptr;

    WheelPage() {
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ScrollPage(window.get(), large_screen_page());
        layout->addWidget(page);
        CardFrame* card = page->make_card(QStringLiteral("Activity"));
        auto* body = new QVBoxLayout(card->body());
        log = new QPlainTextEdit(card->body());
        log->setFixedHeight(100);
        for (int i = 0; i < 40; ++i) {
            log->appendPlainText(QStringLiteral("line %1").arg(i));
        }
        // Appending lines can carry the view to the end, so the log is put back at its top to
        // leave room for scrolling down.
        log->verticalScrollBar()->setValue(0);
        body->addWidget(log);
        label = new QLabel(QStringLiteral("Status"), card->body());
        body->addWidget(label);
        page->add_main_section(card);
        auto* filler = new QWidget;
        filler->setMinimumHeight(2000);
        page->add_main_section(filler);
        bind_scroll_wheel(page);
        window->resize(900, 500);
        window->show();
        settle();
    }
};

TEST(WheelRouting, TheLogScrollsUntilItsEndThenThePage) {
    WheelPage w;
    QScrollBar* log_bar = w.log->verticalScrollBar();
    QScrollBar* page_bar = w.page->verticalScrollBar();
    ASSERT_GT(log_bar->maximum(), 0);
    ASSERT_EQ(page_bar->value(), 0);

    int guard = 0;
    // The guard stops after 100 notches, so a log that does not move fails at the ASSERT below
    // instead of looping forever.
    while (log_bar->value() < log_bar->maximum() && guard++ < 100) {
        send_wheel(w.log->viewport(), -120);
        EXPECT_EQ(page_bar->value(), 0) << "the page moved while the log could";
    }
    ASSERT_EQ(log_bar->value(), log_bar->maximum());

    send_wheel(w.log->viewport(), -120);
    EXPECT_EQ(page_bar->value(), w.page->scroll_unit());
    // One step is a tenth of the view height in whole pixels: a view 500 high gives 50.
    EXPECT_EQ(w.page->scroll_unit(), w.page->viewport()->height() / 10);

    // Upwards the log can move again: it takes the wheel, the page stays.
    send_wheel(w.log->viewport(), 120);
    EXPECT_EQ(page_bar->value(), w.page->scroll_unit());
    EXPECT_LT(log_bar->value(), log_bar->maximum());
}

TEST(WheelRouting, ElsewhereOneNotchIsOneStepAndFineWheelsAddUp) {
    WheelPage w;
    QScrollBar* page_bar = w.page->verticalScrollBar();
    const int unit = w.page->scroll_unit();

    send_wheel(w.label, -120);
    EXPECT_EQ(page_bar->value(), unit);
    send_wheel(w.page->viewport(), -120);
    EXPECT_EQ(page_bar->value(), 2 * unit);

    // A fine-grained wheel: four eighths of a notch make half a step's worth, nothing yet.
    for (int i = 0; i < 4; ++i) {
        send_wheel(w.label, -15);
    }
    // Four times 15 is 60, half of the 120 in a notch. The remainder has to be kept, as the next
    // four events complete the notch and move one step.
    EXPECT_EQ(page_bar->value(), 2 * unit);
    for (int i = 0; i < 4; ++i) {
        send_wheel(w.label, -15);
    }
    EXPECT_EQ(page_bar->value(), 3 * unit);

    send_wheel(w.label, 120);
    EXPECT_EQ(page_bar->value(), 2 * unit);
}

TEST(WheelRouting, OtherWindowsKeepTheirWheel) {
    WheelPage w;
    // Has no parent, so it is a window of its own, outside the one that holds the page.
    QPlainTextEdit dialog_text;
    dialog_text.show();
    send_wheel(dialog_text.viewport(), -120);
    EXPECT_EQ(w.page->verticalScrollBar()->value(), 0);
}

}  // namespace
}  // namespace vexmoor::ui
