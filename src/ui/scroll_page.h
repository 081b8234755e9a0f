// The main page: a vertically scrolling canvas with the background picture at the bottom and the
// sections stacked on it, all the same width, centred.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QScrollArea>
#include <QString>
#include <optional>
#include <vector>

#include "core/window_layout.h"
#include "ui/rounded_drawing.h"

namespace vexmoor::ui {

class CardFrame;

// The scrolled widget: paints "app_bg" and the background picture beneath the sections.
class PageCanvas : public QWidget {
    Q_OBJECT

  public:
    explicit PageCanvas(QWidget* parent = nullptr);

    BackgroundPicture& background() { return background_; }
    const BackgroundPicture& background() const { return background_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    BackgroundPicture background_;
};

struct MainSection {
    QWidget* widget = nullptr;
    int gap = 0;
};

class ScrollPage : public QScrollArea {
    Q_OBJECT

  public:
    explicit ScrollPage(QWidget* parent, const PageMetrics& metrics);
    ~ScrollPage() override;

    PageCanvas* main_canvas() const { return canvas_; }
    const PageMetrics& metrics() const { return metrics_; }
    const std::vector<MainSection>& main_sections() const { return sections_; }

    // The decoded background source (scaled to cover) and the plain picture shown unscaled when
    // there is no source; either may be null.
    void set_background(const QImage& source, const QPixmap& fallback = {});

    // A card on the page: the page's card padding unless given, CARD_RADIUS, corners in "app_bg".
    CardFrame* make_card(const QString& title = {}, std::optional<int> padding = {});
    // Appends a section (a card or any widget) with the space left under it; none: the default
    // section gap. Gives the widget back.
    QWidget* add_main_section(QWidget* widget, std::optional<int> gap = {});

    // Lays the sections out for the current view width, resizes the background, and sets the
    // scrollable height.
    void sync_scroll_content_size();
    // Asks for sync_scroll_content_size once the event loop is idle (several asks, one layout).
    void resize_scroll_content();
    // The scrollable height from the sections' current places.
    void refresh_scroll_region();

    // One wheel step: a tenth of the visible height, at least one pixel.
    int scroll_unit() const;
    // Positive steps scroll down.
    void scroll_by_steps(int steps);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    PageMetrics metrics_;
    PageCanvas* canvas_ = nullptr;
    std::vector<MainSection> sections_;
    bool sync_pending_ = false;
};

// Routes the mouse wheel for the page's window: a list, text or tree view that can still scroll
// in the wheel's direction keeps the wheel; otherwise the page scrolls one step per notch.
// Installed once on the application; it goes away with the page.
void bind_scroll_wheel(ScrollPage* page);

}  // namespace vexmoor::ui
