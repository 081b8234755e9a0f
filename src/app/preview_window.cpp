#include "app/preview_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSysInfo>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/app_info.h"
#include "ui/assets.h"
#include "ui/card_frame.h"
#include "ui/placeholder_entry.h"
#include "ui/rounded_button.h"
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

    const PageMetrics metrics = page_metrics(initial_.metrics);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new ui::ScrollPage(this, metrics);
    layout->addWidget(page_);

    const QImage background = ui::load_asset_image(QString::fromLatin1(ui::BACKGROUND_ASSET));
    page_->set_background(background);
    ui::bind_scroll_wheel(page_);

    // Header: the logo, the title and the tagline, centred.
    ui::CardFrame* header = page_->make_card({}, std::max(16, initial_.metrics.panel_pad + 8));
    header->setObjectName(QStringLiteral("header_card"));
    auto* header_layout = new QVBoxLayout(header->body());
    header_layout->setContentsMargins(0, 0, 0, 0);
    header_layout->setSpacing(0);
    const QImage logo =
        ui::load_asset_image(QString::fromLatin1(ui::LOGO_ASSET), initial_.metrics.logo_max_size,
                             initial_.metrics.logo_max_size);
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

    // Settings: the two placeholder fields and the schedule button.
    ui::CardFrame* settings = page_->make_card(QStringLiteral("Backup Settings"));
    settings->setObjectName(QStringLiteral("settings_card"));
    auto* grid = new QGridLayout(settings->body());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2 * initial_.metrics.field_pady);
    auto add_label = [&](const QString& text, int row, int column) {
        auto* label = new QLabel(text, settings->body());
        label->setTextFormat(Qt::PlainText);
        grid->addWidget(label, row, column);
    };
    add_label(QStringLiteral("Destination root"), 0, 0);
    ui::RoundedEntry* destination =
        ui::placeholder_entry(settings->body(), QStringLiteral("Storage folder"));
    destination->setObjectName(QStringLiteral("destination_root_entry"));
    destination->entry()->setAccessibleName(QStringLiteral("Destination root"));
    grid->addWidget(destination, 0, 1);
    add_label(QStringLiteral("PC Name"), 1, 0);
    ui::PlaceholderOptions device_options;
    device_options.width = 22;
    device_options.accept_placeholder_on_focus = true;
    ui::RoundedEntry* device =
        ui::placeholder_entry(settings->body(), QSysInfo::machineHostName(), device_options);
    device->setObjectName(QStringLiteral("device_name_entry"));
    device->entry()->setAccessibleName(QStringLiteral("PC Name"));
    grid->addWidget(device, 1, 1);
    ui::RoundedButtonOptions schedule_options;
    schedule_options.width = 18;
    auto* schedule = new ui::RoundedButton(settings->body(), QStringLiteral("Start Schedule"), {},
                                           schedule_options);
    schedule->setObjectName(QStringLiteral("schedule_button"));
    grid->addWidget(schedule, 0, 2);
    grid->setColumnStretch(1, 1);
    page_->add_main_section(settings);

    ui::CardFrame* sources = page_->make_card(QStringLiteral("Source Items"));
    sources->setObjectName(QStringLiteral("sources_card"));
    auto* sources_layout = new QHBoxLayout(sources->body());
    sources_layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new QTreeWidget(sources->body());
    list->setObjectName(QStringLiteral("folder_list"));
    list->setAccessibleName(QStringLiteral("Source items"));
    ui::set_style_name(list, ui::style_names::SOURCE);
    list->setHeaderLabels({QStringLiteral("Keep"), QStringLiteral("Source item")});
    list->setRootIsDecorated(false);
    list->setColumnWidth(0, 84);
    list->setFixedHeight(26 * (initial_.metrics.folder_rows + 1) + 4);
    sources_layout->addWidget(list, 1);
    page_->add_main_section(sources);

    // Run controls: the accent start button and a disabled stop button.
    ui::CardFrame* run = page_->make_card({}, std::max(12, initial_.metrics.panel_pad));
    run->setObjectName(QStringLiteral("run_card"));
    auto* run_layout = new QHBoxLayout(run->body());
    run_layout->setContentsMargins(0, 0, 0, 0);
    run_layout->setSpacing(8);
    ui::RoundedButtonOptions start_options;
    start_options.variant = QStringLiteral("accent");
    start_options.width = 18;
    auto* start =
        new ui::RoundedButton(run->body(), QStringLiteral("Start Backup Now"), {}, start_options);
    start->setObjectName(QStringLiteral("start_button"));
    run_layout->addWidget(start);
    ui::RoundedButtonOptions stop_options;
    stop_options.width = 14;
    stop_options.state = QStringLiteral("disabled");
    auto* stop =
        new ui::RoundedButton(run->body(), QStringLiteral("Stop Backup"), {}, stop_options);
    stop->setObjectName(QStringLiteral("stop_button"));
    run_layout->addWidget(stop);
    run_layout->addStretch(1);
    page_->add_main_section(run);

    ui::CardFrame* progress = page_->make_card(QStringLiteral("Progress"));
    progress->setObjectName(QStringLiteral("progress_card"));
    auto* progress_layout = new QVBoxLayout(progress->body());
    progress_layout->setContentsMargins(0, 0, 0, 0);
    progress_layout->setSpacing(0);
    progress_layout->addWidget(new QLabel(QStringLiteral("Ready."), progress->body()));
    progress_layout->addSpacing(6);
    auto* overall = new QProgressBar(progress->body());
    overall->setObjectName(QStringLiteral("overall_progress"));
    overall->setAccessibleName(QStringLiteral("Overall progress"));
    overall->setRange(0, 100);
    overall->setValue(0);
    overall->setFixedHeight(14);
    progress_layout->addWidget(overall);
    page_->add_main_section(progress);

    ui::CardFrame* activity = page_->make_card(QStringLiteral("Activity"));
    activity->setObjectName(QStringLiteral("activity_card"));
    auto* activity_layout = new QVBoxLayout(activity->body());
    activity_layout->setContentsMargins(0, 0, 0, 0);
    auto* log = new QPlainTextEdit(activity->body());
    log->setObjectName(QStringLiteral("log"));
    log->setAccessibleName(QStringLiteral("Activity"));
    log->setReadOnly(true);
    log->setFont(ui::make_font(ui::UI_FONT));
    log->setFixedHeight(log->fontMetrics().lineSpacing() * initial_.metrics.log_rows + 12);
    activity_layout->addWidget(log);
    page_->add_main_section(activity);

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
