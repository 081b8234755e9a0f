/*
 * Checks with worked numbers how sizes on the screen turn into a window and then into a page.
 * configure_initial_window makes position, size, smallest size and scaled metrics from the screen;
 * page_metrics turns those metrics into margins and gaps; layout_sections uses them to stack
 * sections on a canvas, and scroll_region_height finds where scrolling ends. The later tests fill
 * in only the page metrics they depend on and leave the rest at their defaults. No test opens a
 * window or shares state with another.
 */
#include "core/window_layout.h"

#include <gtest/gtest.h>

namespace vexmoor {
namespace {

struct ScreenCase {
    int screen_width;
    int screen_height;
    InitialWindow expected;
};

// The window is centred with halves rounded down: on 1920 x 1080, (1920 - 1600) / 2 = 160 and
// (1080 - 885) / 2 = 97.5, which gives 97. On screens smaller than the floors the same sum would
// be negative, so the position stops at 0.
TEST(WindowLayout, InitialWindowFollowsTheScreen) {
    const ScreenCase cases[] = {
        {1920, 1080, {160, 97, 1600, 885, 1056, 626, {28, 23, 14, 5, 7, 6, 84}}},
        {1366, 768, {96, 69, 1174, 629, 751, 560, {21, 16, 10, 3, 5, 4, 69}}},
        {800, 600, {40, 30, 720, 540, 720, 540, {12, 14, 8, 3, 5, 4, 59}}},
        // The smallest size equals the first size: the window cannot be made smaller.
        {3840, 2160, {1120, 580, 1600, 1000, 1600, 1000, {28, 24, 14, 6, 8, 7, 84}}},
        // Tiny and zero screens count as 1 x 1; the window keeps its floors at (0, 0).
        {0, 0, {0, 0, 640, 540, 640, 540, {12, 14, 8, 3, 5, 4, 59}}},
        {-5, 300, {0, 0, 640, 540, 640, 540, {12, 14, 8, 3, 5, 4, 59}}},
    };
    for (const ScreenCase& c : cases) {
        // One case makes seven comparisons; the trace adds the screen size to whichever of them
        // fails.
        SCOPED_TRACE(std::to_string(c.screen_width) + "x" + std::to_string(c.screen_height));
        const InitialWindow window = configure_initial_window(c.screen_width, c.screen_height);
        EXPECT_EQ(window.x, c.expected.x);
        EXPECT_EQ(window.y, c.expected.y);
        EXPECT_EQ(window.width, c.expected.width);
        EXPECT_EQ(window.height, c.expected.height);
        EXPECT_EQ(window.min_width, c.expected.min_width);
        EXPECT_EQ(window.min_height, c.expected.min_height);
        EXPECT_EQ(window.metrics, c.expected.metrics);
    }
}

// The metrics come from real screen sizes instead of made-up values, so a change in either of the
// two steps shows up here.
TEST(WindowLayout, PageMetricsOfTheExampleScreens) {
    const PageMetrics large = page_metrics(configure_initial_window(1920, 1080).metrics);
    EXPECT_EQ(large.main_card_margin_x, 56);
    EXPECT_EQ(large.main_card_margin_y, 23);
    EXPECT_EQ(large.main_section_gap, 20);
    EXPECT_EQ(large.card_padding, 20);
    EXPECT_EQ(large.main_card_max_width, 1680);

    const PageMetrics small = page_metrics(configure_initial_window(800, 600).metrics);
    EXPECT_EQ(small.main_card_margin_x, 24);
    EXPECT_EQ(small.main_card_margin_y, 18);
    EXPECT_EQ(small.main_section_gap, 14);
    EXPECT_EQ(small.card_padding, 14);
}

// The width is the canvas less both margins, at most 1680 and at least 1. A canvas of 1900 leaves
// 1788, is capped at 1680 and starts at (1900 - 1680) / 2 = 110. A canvas of 100 would leave -12,
// so the width is 1 and the left margin stays 56. The cap is the default of main_card_max_width,
// which is not set here.
TEST(WindowLayout, SectionsShareOneCentredWidthCappedAtTheWidest) {
    PageMetrics page;
    page.main_card_margin_x = 56;
    page.main_card_margin_y = 23;
    page.main_section_gap = 20;

    struct Case {
        int canvas_width;
        int x;
        int width;
    };
    const Case cases[] = {{1900, 110, 1680}, {900, 56, 788}, {1792, 56, 1680}, {100, 56, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canvas_width);
        const PageLayout layout = layout_sections(c.canvas_width, 600, {{100, 20}, {50, 23}}, page);
        ASSERT_EQ(layout.sections.size(), 2u);
        for (const SectionPlacement& s : layout.sections) {
            EXPECT_EQ(s.x, c.x);
            EXPECT_EQ(s.width, c.width);
        }
    }
}

TEST(WindowLayout, SectionsStackWithTheirGaps) {
    PageMetrics page;
    page.main_card_margin_x = 24;
    page.main_card_margin_y = 18;
    page.main_section_gap = 14;

    // Each pair is a height and the gap below it. The second section starts at 18 + 100 + 16 =
    // 134; its height of 0 counts as 1, so the third starts at 134 + 1 + 14 = 149. The width is
    // 800 - 2 * 24 = 752.
    const PageLayout layout = layout_sections(800, 300, {{100, 16}, {0, 14}, {40, 18}}, page);
    ASSERT_EQ(layout.sections.size(), 3u);
    EXPECT_EQ(layout.sections[0], (SectionPlacement{24, 18, 752, 100}));
    EXPECT_EQ(layout.sections[1], (SectionPlacement{24, 134, 752, 1}));  // at least 1 high
    EXPECT_EQ(layout.sections[2], (SectionPlacement{24, 149, 752, 40}));
    // 149 + 40 + 18 = 207, less one default gap.
    EXPECT_EQ(layout.content_height, 193);
    EXPECT_EQ(layout.background_height, 300);  // the view is taller than 193 + 36

    const PageLayout tall = layout_sections(800, 100, {{500, 18}}, page);
    // The content now needs more than the view of 100, so the background follows the content: 522
    // + 36 = 558.
    EXPECT_EQ(tall.background_height, 18 + 500 + 18 - 14 + 36);
}

// The larger of two values wins: the first argument as it is, or the lowest item plus the margin.
// 400 + 23 = 423 stays below 600, while 590 + 23 = 613 goes beyond it.
TEST(WindowLayout, ScrollRegionEndsOneMarginUnderTheLowestItem) {
    PageMetrics page;
    page.main_card_margin_y = 23;
    EXPECT_EQ(scroll_region_height(600, 400, page), 600);
    EXPECT_EQ(scroll_region_height(600, 590, page), 613);
    EXPECT_EQ(scroll_region_height(0, 0, page), 23);
}

}  // namespace
}  // namespace vexmoor
