/*
 * Builds a main page with a background picture, a header card, five cards without content and a
 * version footer, all in the constructor. The window's geometry is settled first, because the page
 * metrics, the header's padding and the logo size derive from it. The sections are then handed to
 * the scroll page from top to bottom. Afterwards page() and initial_window() give other code the
 * scroll page and the geometry to work with.
 */
#include "app/preview_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/app_info.h"
#include "ui/assets.h"
#include "ui/card_frame.h"
#include "ui/screen.h"
#include "ui/scroll_page.h"
#include "ui/style.h"
#include "ui/theme.h"

namespace vexmoor::app {

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("main_window"));
    setWindowTitle(window_title());
    setAccessibleName(window_title());
    initial_ = ui::configure_initial_window(this);
    ui::set_widget_background(this, ui::qcolor(ui::COLORS.app_bg));

    // Needs initial_ as filled in above; taken earlier, the metrics would come from default
    // values.
    const PageMetrics metrics = page_metrics(initial_.metrics);
    auto* layout = new QVBoxLayout(this);
    // No margins, so that the scroll page and its background reach the window's edges.
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new ui::ScrollPage(this, metrics);
    layout->addWidget(page_);

    const QImage background = ui::load_asset_image(QString::fromLatin1(ui::BACKGROUND_ASSET));
    page_->set_background(background);
    ui::bind_scroll_wheel(page_);

    // Header: the logo, the title and the tagline, centred.
    ui::CardFrame* header = page_->make_card({}, std::max(16, initial_.metrics.panel_pad + 8));
    header->setObjectName(QStringLiteral("header_card"));
    // The card was given its padding when it was made, at least 16: a panel_pad of 12 gives 20,
    // one of 4 gives 12, raised to 16. The layout therefore adds no margins of its own.
    auto* header_layout = new QVBoxLayout(header->body());
    header_layout->setContentsMargins(0, 0, 0, 0);
    header_layout->setSpacing(0);
    const QImage logo =
        ui::load_asset_image(QString::fromLatin1(ui::LOGO_ASSET), initial_.metrics.logo_max_size,
                             initial_.metrics.logo_max_size);
    // When the logo cannot be loaded, its label and the gap below are left out and the title moves
    // up.
    if (!logo.isNull()) {
        auto* logo_label = new QLabel(header->body());
        logo_label->setObjectName(QStringLiteral("logo_label"));
        logo_label->setAccessibleName(QStringLiteral("Vexmoor Drive logo"));
        logo_label->setPixmap(QPixmap::fromImage(logo));
        header_layout->addWidget(logo_label, 0, Qt::AlignHCenter);
        header_layout->addSpacing(8);
    }
    auto* title = new QLabel(QStringLiteral("Vexmoor Drive"), header->body());
    title->setObjectName(QStringLiteral("title_label"));
    title->setTextFormat(Qt::PlainText);
    ui::set_style_name(title, ui::style_names::TITLE);
    header_layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* tagline =
        new QLabel(QStringLiteral("Back up this PC to Vexmoor Storage."), header->body());
    tagline->setObjectName(QStringLiteral("tagline_label"));
    tagline->setTextFormat(Qt::PlainText);
    ui::set_style_name(tagline, ui::style_names::MUTED);
    header_layout->addWidget(tagline, 0, Qt::AlignHCenter);
    page_->add_main_section(header, metrics.main_section_gap + 2);

    for (const QString& name :
         {QStringLiteral("Backup Settings"), QStringLiteral("Source Items"), QString(),
          QStringLiteral("Progress"), QStringLiteral("Activity")}) {
        ui::CardFrame* card = page_->make_card(name);
        // The bodies hold nothing yet; the minimum height keeps them from collapsing.
        card->body()->setMinimumHeight(40);
        page_->add_main_section(card);
    }

    auto* footer = new QLabel(QStringLiteral("Version %1").arg(app_version()));
    footer->setObjectName(QStringLiteral("version_footer"));
    footer->setTextFormat(Qt::PlainText);
    footer->setAlignment(Qt::AlignCenter);
    footer->setFont(ui::make_font(ui::UI_SMALL_FONT));
    ui::set_widget_background(footer, ui::qcolor(ui::COLORS.app_bg));
    footer->setStyleSheet(QStringLiteral("color: %1;").arg(ui::qcolor(ui::COLORS.footer).name()));
    page_->add_main_section(footer, metrics.main_card_margin_y);
}

}  // namespace vexmoor::app
