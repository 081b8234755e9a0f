/*
 * Works out window and page geometry from plain integers, keeping no state between calls. The
 * screen size gives the first window and its metrics, the metrics give the page's margins and
 * gaps, and these in turn place the stacked sections and size the scrollable area.
 */
#include "core/window_layout.h"

#include <algorithm>

namespace vexmoor {

namespace {

// Whole part of a non-negative product, as the window rules take it.
int whole(double value) {
    // The cast drops the fraction and does not round: 28.8 becomes 28.
    return static_cast<int>(value);
}

int clamp_between(int low, int high, int value) {
    return std::max(low, std::min(high, value));
}

}  // namespace

InitialWindow configure_initial_window(int screen_width, int screen_height) {
    const int sw = std::max(1, screen_width);
    const int sh = std::max(1, screen_height);

    InitialWindow window;
    // The share of the screen has a floor, then gives way to the screen less a border and to a
    // fixed cap. A 1920 by 1080 screen gives 1600 by 885. On a 600 wide screen the width is still
    // 640, and the position below is held at 0 instead of going negative.
    window.width = std::min({std::max(760, whole(sw * 0.86)), std::max(640, sw - 80), 1600});
    window.height = std::min({std::max(620, whole(sh * 0.82)), std::max(540, sh - 100), 1000});
    window.x = std::max(0, (sw - window.width) / 2);
    window.y = std::max(0, (sh - window.height) / 2);
    // Capped by the first size, so the window never opens smaller than its own minimum.
    window.min_width = std::min(window.width, std::max(720, whole(sw * 0.55)));
    window.min_height = std::min(window.height, std::max(560, whole(sh * 0.58)));

    const int w = window.width;
    const int h = window.height;
    LayoutMetrics& m = window.metrics;
    // Taken from the window, not the screen: a width of 1600 gives 28 and a height of 885 gives an
    // outer_pad_y of 23.
    m.outer_pad_x = clamp_between(12, 28, whole(w * 0.018));
    m.outer_pad_y = clamp_between(10, 24, whole(h * 0.026));
    m.panel_pad = clamp_between(8, 14, whole(std::min(w, h) * 0.016));
    m.field_pady = clamp_between(3, 6, whole(h * 0.006));
    m.folder_rows = clamp_between(5, 8, whole(h * 0.008));
    m.log_rows = clamp_between(4, 7, whole(h * 0.007));
    m.logo_max_size = clamp_between(58, 84, whole(h * 0.11));
    return window;
}

PageMetrics page_metrics(const LayoutMetrics& metrics) {
    PageMetrics page;
    // Metrics left at zero fall back to 22, 18, 14 and 14, the defaults of PageMetrics.
    page.main_card_margin_x = std::max(22, 2 * metrics.outer_pad_x);
    page.main_card_margin_y = std::max(18, metrics.outer_pad_y);
    page.main_card_max_width = 1680;
    page.main_section_gap = std::max(14, metrics.panel_pad + 6);
    page.card_padding = std::max(14, metrics.panel_pad + 6);
    return page;
}

PageLayout layout_sections(int canvas_width, int canvas_height,
                           const std::vector<SectionRequest>& sections, const PageMetrics& page) {
    const int cw = std::max(1, canvas_width);
    const int ch = std::max(1, canvas_height);
    // With a canvas of 2000 and a margin of 56, 1888 is cut to 1680 and x becomes 160. On a very
    // narrow canvas the width stays at least 1 and x stays at the margin.
    const int width =
        std::max(1, std::min(cw - 2 * page.main_card_margin_x, page.main_card_max_width));
    const int x = std::max(page.main_card_margin_x, (cw - width) / 2);

    PageLayout layout;
    int y = page.main_card_margin_y;
    for (const SectionRequest& section : sections) {
        const int height = std::max(1, section.height);
        layout.sections.push_back({x, y, width, height});
        y += height + section.gap;
    }
    // The loop also adds a gap under the last section. From a margin of 18, heights 100 and 50
    // with gaps of 14 bring y to 196; less 14 that is 182, the bottom of the last section. An
    // empty list still gives at least 1.
    layout.content_height = std::max(1, y - page.main_section_gap);
    layout.background_height = std::max(ch, layout.content_height + 2 * page.main_card_margin_y);
    return layout;
}

int scroll_region_height(int visible_height, int lowest_item_bottom, const PageMetrics& page) {
    return std::max(std::max(1, visible_height), lowest_item_bottom + page.main_card_margin_y);
}

}  // namespace vexmoor
