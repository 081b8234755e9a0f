// The window's first size and the page's arithmetic, as pure functions of pixel sizes.
#pragma once

#include <vector>

namespace vexmoor {

// Metrics taken from the window's first size; later resizing leaves them alone.
struct LayoutMetrics {
    int outer_pad_x = 0;
    int outer_pad_y = 0;
    int panel_pad = 0;
    int field_pady = 0;
    int folder_rows = 0;
    int log_rows = 0;
    int logo_max_size = 0;

    bool operator==(const LayoutMetrics&) const = default;
};

struct InitialWindow {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    LayoutMetrics metrics;

    bool operator==(const InitialWindow&) const = default;
};

// Size, centred position and smallest size for a screen; sizes below 1 count as 1.
InitialWindow configure_initial_window(int screen_width, int screen_height);

// Margins and gaps of the scrolling page, derived from the metrics.
struct PageMetrics {
    int main_card_margin_x = 22;
    int main_card_margin_y = 18;
    int main_card_max_width = 1680;
    int main_section_gap = 14;
    int card_padding = 14;

    bool operator==(const PageMetrics&) const = default;
};

PageMetrics page_metrics(const LayoutMetrics& metrics);

// One stacked section as the page sees it: its requested height and the gap left under it.
struct SectionRequest {
    int height = 1;
    int gap = 0;
};

struct SectionPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const SectionPlacement&) const = default;
};

struct PageLayout {
    std::vector<SectionPlacement> sections;
    int content_height = 1;     // from the top to under the last section, less one default gap
    int background_height = 1;  // the height the background picture is painted at
};

// Equal-width sections, centred and capped at the page's widest, stacked with their gaps.
PageLayout layout_sections(int canvas_width, int canvas_height,
                           const std::vector<SectionRequest>& sections, const PageMetrics& page);

// Height of the scrollable area: the lowest item plus the bottom margin, never below the view.
int scroll_region_height(int visible_height, int lowest_item_bottom, const PageMetrics& page);

}  // namespace vexmoor
