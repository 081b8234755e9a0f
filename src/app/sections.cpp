// The sections of the main page: header, Backup Settings, Source Items, run controls, Progress,
// Activity and the version footer, with their controls, bindings and observers.
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/backup_app.h"
#include "app/bindings.h"
#include "app/drive_controller.h"
#include "app/qt_text.h"
#include "core/constants.h"
#include "core/remote_path.h"
#include "core/schedule_rules.h"
#include "core/text_rules.h"
#include "ui/assets.h"
#include "ui/card_frame.h"
#include "ui/placeholder_entry.h"
#include "ui/rounded_button.h"
#include "ui/rounded_entry.h"
#include "ui/scroll_page.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/value_label.h"

namespace vexmoor {
namespace {

// Every control carries its name for tests and assistive tools.
template <typename W>
W* named(W* widget, const char* name, const QString& accessible) {
    // The widget comes back with its own type, so a call can wrap `new` directly and the result
    // can still be stored as, say, a QProgressBar* or QComboBox*.
    widget->setObjectName(name);
    widget->setAccessibleName(accessible);
    return widget;
}

// For captions whose wording is fixed: the visible text also serves as the accessible name. A null
// style leaves the label's style name unset.
QLabel* make_label(const QString& text, const char* name, QWidget* parent,
                   const char* style = nullptr) {
    auto* label = named(new QLabel(text, parent), name, text);
    // QLabel guesses the format by default and would render text that looks like markup. Plain
    // text shows every character as given.
    label->setTextFormat(Qt::PlainText);
    if (style != nullptr) {
        ui::set_style_name(label, style);
    }
    return label;
}

// A label that shows a value: assistive tools read the value, the caption describes it.
ui::ValueLabel* make_value_label(const QString& caption, const char* name, QWidget* parent,
                                 const char* style = nullptr) {
    // named() is left out on purpose: it would fix one accessible name, while this label takes its
    // caption in the constructor and keeps its value apart from it.
    auto* label = new ui::ValueLabel(caption, parent);
    label->setObjectName(name);
    if (style != nullptr) {
        ui::set_style_name(label, style);
    }
    return label;
}

// The text is used twice, as the caption and as the accessible name. Without `accent` the variant
// in the options keeps its default.
ui::RoundedButton* make_button(const QString& text, const char* name, int chars, QWidget* parent,
                               ui::RoundedButton::Command command, bool accent = false) {
    ui::RoundedButtonOptions options;
    options.width = chars;
    if (accent) {
        options.variant = QStringLiteral("accent");
    }
    return named(new ui::RoundedButton(parent, text, std::move(command), options), name, text);
}

// Builds an empty list that accepts no typing. Callers add the items first and bind the variable
// afterwards, because a combo that is not editable can only show a value already in its list.
QComboBox* make_combo(const char* name, const QString& accessible, int chars, QWidget* parent) {
    auto* combo = named(new QComboBox(parent), name, accessible);
    combo->setEditable(false);
    combo->setMinimumContentsLength(chars);
    ui::set_style_name(combo, ui::style_names::SCHEDULE);
    // With this policy the width hint comes from `chars` and not from the longest item, so filling
    // the list later does not change the layout.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

// The array length is deduced, so one helper serves tables of different sizes. Items are appended
// in table order, so in a combo that starts empty, index i is items[i].
template <std::size_t N>
void add_items(QComboBox* combo, const std::array<std::string_view, N>& items) {
    for (const std::string_view item : items) {
        combo->addItem(qt_text(item));
    }
}

// The two parts of one card: controls are created with `body` as parent, and `frame` is what goes
// to the page as a section. Both are plain pointers, and dropping a Card deletes nothing.
struct Card {
    ui::CardFrame* frame;
    QWidget* body;
};

// An empty `padding` is passed on as it is, leaving the choice to the page. The body's object name
// is derived from the frame's: "run_card" gives "run_card_body".
Card make_card(ui::ScrollPage* page, const QString& title, const char* name,
               std::optional<int> padding = {}) {
    ui::CardFrame* frame = page->make_card(title, padding);
    frame->setObjectName(name);
    frame->body()->setObjectName(QString(name) + "_body");
    return {frame, frame->body()};
}

}  // namespace

// Creates the page stack as the central widget, puts the scrolling main page in it and then fills
// that page. It reads initial_window_ and background_image_, and build_sections reads logo_image_
// and suggested_device_name_, so these must be set before the call.
void BackupApp::build_ui() {
    pages_ = new QStackedWidget(this);
    pages_->setObjectName("pages");
    setCentralWidget(pages_);
    // The page receives these metrics once, and build_sections reads them back from the page, so
    // the page and its sections work from the same spacing.
    const PageMetrics metrics = page_metrics(initial_window_.metrics);
    auto* scroll_page = new ui::ScrollPage(pages_, metrics);
    scroll_page->setObjectName("main_page");
    const QImage background = ui::load_asset_image(QString::fromLatin1(ui::BACKGROUND_ASSET));
    scroll_page->set_background(background, background_image_);
    ui::bind_scroll_wheel(scroll_page);
    main_page_ = scroll_page;
    pages_->addWidget(scroll_page);
    build_sections(scroll_page);
}

// Appends the sections from top to bottom, so the order of the blocks is the order on screen. Each
// block has its own scope and reuses names such as `card` and `grid`; the widgets outlive it
// because their Qt parents own them. Controls needed after building are kept in members. `metrics`
// holds the page's spacing, `layout` the sizes chosen for the window.
void BackupApp::build_sections(ui::ScrollPage* page) {
    const PageMetrics metrics = page->metrics();
    const LayoutMetrics& layout = initial_window_.metrics;

    // 1. Header: a balancing empty column, the centred logo and title, the two buttons.
    {
        // The header gets 8 more than the usual panel padding but never less than 16: a panel_pad
        // of 6 gives 16, and 12 gives 20.
        Card card = make_card(page, "", "header_card", std::max(16, layout.panel_pad + 8));
        auto* grid = new QGridLayout(card.body);
        grid->setContentsMargins(0, 0, 0, 0);
        auto* balance = new QWidget(card.body);
        balance->setObjectName("header_balance");
        // Placed with an alignment, as the buttons are: a fixed-width widget without one would
        // cap its column at that width and leave all the spare width to the buttons' column.
        grid->addWidget(balance, 0, 0, Qt::AlignLeft);
        auto* middle = new QWidget(card.body);
        middle->setObjectName("header_title_frame");
        auto* middle_layout = new QVBoxLayout(middle);
        middle_layout->setContentsMargins(0, 0, 0, 0);
        middle_layout->setSpacing(0);
        // Without a logo the 8 pixel gap is left out too, so the title moves to the top of the
        // column.
        if (!logo_image_.isNull()) {
            auto* logo = named(new QLabel(middle), "header_logo", "Vexmoor logo");
            logo->setPixmap(logo_image_);
            logo->setAlignment(Qt::AlignCenter);
            middle_layout->addWidget(logo);
            middle_layout->addSpacing(8);
        }
        auto* title = make_label(qt_text(APP_NAME), "header_title", middle, ui::style_names::TITLE);
        title->setAlignment(Qt::AlignCenter);
        middle_layout->addWidget(title);
        auto* tagline = make_label("Back up this PC to Vexmoor Storage.", "header_tagline", middle,
                                   ui::style_names::MUTED);
        tagline->setAlignment(Qt::AlignCenter);
        middle_layout->addWidget(tagline);
        grid->addWidget(middle, 0, 1, Qt::AlignTop | Qt::AlignHCenter);
        auto* buttons = new QWidget(card.body);
        buttons->setObjectName("header_buttons");
        auto* buttons_layout = new QVBoxLayout(buttons);
        buttons_layout->setContentsMargins(0, 0, 0, 0);
        buttons_layout->setSpacing(6);
        auto* drive_button = make_button("Mount Vexmoor Drive", "drive_button", 22, buttons,
                                         [this] { handle_drive_button(); });
        auto* storage_button = make_button("Open Vexmoor Storage", "storage_button", 22, buttons,
                                           [this] { open_storage_page(); });
        // The button is not kept in a member here; the drive controller is handed the pointer
        // instead.
        drive_controller().show_on(drive_button);
        auto* restore_button = make_button("Restore Files", "restore_button", 22, buttons,
                                           [this] { open_restore_dialog(); });
        buttons_layout->addWidget(drive_button);
        buttons_layout->addWidget(storage_button);
        buttons_layout->addWidget(restore_button);
        grid->addWidget(buttons, 0, 2, Qt::AlignTop | Qt::AlignRight);
        // Columns 0 and 2 always share the spare width equally: the title stays centred. The
        // buttons keep the size of their content at the right edge of their column.
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(2, 1);
        // Measured only after all three buttons are in their layout, since the size hint is
        // computed from them. A hint of 210 gives side columns of 250, and a hint of 290 gives
        // 290. Both columns get the same minimum, so the title is centred even when there is no
        // spare width.
        const int side = std::max(250, buttons->sizeHint().width());
        balance->setFixedWidth(side);
        grid->setColumnMinimumWidth(0, side);
        grid->setColumnMinimumWidth(2, side);
        // Freezes the button block at its present hint, so a later change of a button's caption
        // cannot widen column 2 and push the title off centre.
        buttons->setFixedSize(buttons->sizeHint());
        page->add_main_section(card.frame, metrics.main_section_gap + 2);
    }

    // 2. Backup Settings.
    {
        Card card = make_card(page, "Backup Settings", "settings_card");
        auto* grid = new QGridLayout(card.body);
        grid->setContentsMargins(0, 0, 0, 0);
        // The padding counts above and below each field, hence twice: a field_pady of 5 puts 10
        // pixels between rows.
        grid->setVerticalSpacing(2 * layout.field_pady);
        grid->setHorizontalSpacing(8);
        grid->addWidget(make_label("Destination root", "destination_root_label", card.body), 0, 0,
                        Qt::AlignLeft);
        auto* destination_entry = ui::placeholder_entry(card.body, "Storage folder");
        named(destination_entry, "destination_root_entry", "Destination root");
        // The entry is an outer widget with a line edit inside. Each has its own object name so
        // that a lookup finds the right one, while both share one accessible name. The binding
        // goes to the inner line edit.
        named(destination_entry->entry(), "destination_root_field", "Destination root");
        bind_line_edit(destination_entry->entry(), *vars_.destination_root);
        grid->addWidget(destination_entry, 0, 1);
        auto* schedule_label = make_label("Schedule", "schedule_label", card.body);
        schedule_label->setContentsMargins(16, 0, 0, 0);
        grid->addWidget(schedule_label, 0, 2, Qt::AlignLeft);
        auto* schedule_combo = make_combo("schedule_combo", "Schedule", 44, card.body);
        // The entries are structs with a name, not plain strings, so add_items cannot take this
        // table.
        for (const ScheduleEntry& entry : SCHEDULES) {
            schedule_combo->addItem(qt_text(entry.name));
        }
        // Bound after the loop above, so the variable's value can be found among the items.
        bind_combo(schedule_combo, *vars_.schedule);
        grid->addWidget(schedule_combo, 0, 3);
        schedule_button_ = make_button("Start Schedule", "schedule_button", 18, card.body,
                                       [this] { toggle_schedule(); });
        grid->addWidget(schedule_button_, 0, 4);

        grid->addWidget(make_label("PC Name", "device_name_label", card.body), 1, 0, Qt::AlignLeft);
        ui::PlaceholderOptions device_options;
        device_options.width = 22;
        // Lets the user take the suggested name by focusing the field, after which the variable
        // holds it like typed text. The destination field does not ask for this.
        device_options.accept_placeholder_on_focus = true;
        auto* device_entry =
            ui::placeholder_entry(card.body, qt_text(suggested_device_name_), device_options);
        named(device_entry, "device_name_entry", "PC Name");
        named(device_entry->entry(), "device_name_field", "PC Name");
        bind_line_edit(device_entry->entry(), *vars_.device_name);
        grid->addWidget(device_entry, 1, 1);

        // Label and frame are separate grid cells in columns 2 and 3, so both are kept in members
        // and have to be shown and hidden together.
        schedule_timing_label_ = make_label("When", "schedule_timing_label", card.body);
        schedule_timing_label_->setContentsMargins(16, 0, 0, 0);
        grid->addWidget(schedule_timing_label_, 1, 2, Qt::AlignLeft);
        // One frame holds the day and time controls, so hiding it hides them all. The day label
        // and combo have members of their own, so they can also be handled apart from the time.
        schedule_timing_frame_ = named(new QFrame(card.body), "schedule_timing_frame", "When");
        ui::set_style_name(schedule_timing_frame_, ui::style_names::SURFACE);
        auto* timing = new QHBoxLayout(schedule_timing_frame_);
        timing->setContentsMargins(0, 0, 0, 0);
        timing->setSpacing(0);
        schedule_day_label_ = make_label("Day", "schedule_day_label", schedule_timing_frame_);
        timing->addWidget(schedule_day_label_);
        timing->addSpacing(6);
        schedule_day_combo_ = make_combo("schedule_day_combo", "Day", 14, schedule_timing_frame_);
        add_items(schedule_day_combo_, WEEKDAY_NAMES);
        bind_combo(schedule_day_combo_, *vars_.schedule_day);
        timing->addWidget(schedule_day_combo_);
        timing->addSpacing(12);
        auto* schedule_time_label =
            make_label("Time", "schedule_time_label", schedule_timing_frame_);
        timing->addWidget(schedule_time_label);
        timing->addSpacing(6);
        schedule_hour_combo_ = make_combo("schedule_hour_combo", "Hour", 3, schedule_timing_frame_);
        add_items(schedule_hour_combo_, SCHEDULE_HOURS_12);
        bind_combo(schedule_hour_combo_, *vars_.schedule_hour);
        timing->addWidget(schedule_hour_combo_);
        timing->addSpacing(2);
        auto* schedule_time_separator =
            make_label(":", "schedule_time_separator", schedule_timing_frame_);
        timing->addWidget(schedule_time_separator);
        timing->addSpacing(2);
        schedule_minute_combo_ =
            make_combo("schedule_minute_combo", "Minute", 3, schedule_timing_frame_);
        add_items(schedule_minute_combo_, SCHEDULE_MINUTES);
        bind_combo(schedule_minute_combo_, *vars_.schedule_minute);
        timing->addWidget(schedule_minute_combo_);
        timing->addSpacing(6);
        schedule_ampm_combo_ =
            make_combo("schedule_ampm_combo", "AM or PM", 4, schedule_timing_frame_);
        add_items(schedule_ampm_combo_, SCHEDULE_AMPM);
        bind_combo(schedule_ampm_combo_, *vars_.schedule_ampm);
        timing->addWidget(schedule_ampm_combo_);
        // Takes up the spare width at the end, keeping the controls packed to the left.
        timing->addStretch(1);
        grid->addWidget(schedule_timing_frame_, 1, 3, Qt::AlignLeft);
        // Shown by the schedule controls only for daily and weekly schedules.
        schedule_timing_label_->hide();
        schedule_timing_frame_->hide();

        grid->addWidget(make_label("Remote path", "remote_path_caption", card.body), 2, 0,
                        Qt::AlignLeft);
        remote_path_label_ =
            make_value_label("Remote path", "remote_path_label", card.body, ui::style_names::MUTED);
        // Spans columns 1 to 4, so a long path can use the width under the schedule controls
        // instead of stretching the entry column.
        grid->addWidget(remote_path_label_, 2, 1, 1, 4, Qt::AlignLeft);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);

        // Observers come after both fields exist, so their initial values notify nobody.
        vars_.destination_root->observe([this](const std::string&) { refresh_remote_path(); });
        vars_.device_name->observe([this](const std::string&) { refresh_remote_path(); });
        vars_.schedule->observe([this](const std::string&) { on_schedule_changed(); });
        // `activated` fires only when the user picks an item, even the same one again. Setting a
        // combo from code does not reach on_schedule_timing_changed, so loading stored values is
        // not taken for an edit.
        for (QComboBox* combo : {schedule_day_combo_, schedule_hour_combo_, schedule_minute_combo_,
                                 schedule_ampm_combo_}) {
            connect(combo, &QComboBox::activated, this,
                    [this](int) { on_schedule_timing_changed(); });
        }
        // The observers were added after the bindings and have not run yet, so the path and the
        // schedule controls are brought up to date by hand this once. The second call comes after
        // the hide() calls above and therefore has the last word on what is visible.
        refresh_remote_path();
        refresh_schedule_controls();
        page->add_main_section(card.frame);
    }

    // 3. Source Items.
    {
        Card card = make_card(page, "Source Items", "sources_card");
        auto* grid = new QGridLayout(card.body);
        grid->setContentsMargins(0, 0, 0, 0);
        folder_list_ = named(make_source_list(card.body), "folder_list", "Source items");
        // The height follows the configured row count, not the contents: 6 rows give 26 * 6 + 30 =
        // 186 pixels. The list stays this high however many items it holds.
        folder_list_->setFixedHeight(26 * layout.folder_rows + 30);
        grid->addWidget(folder_list_, 0, 0);
        // The card body is passed along with the list, so the area around the list is a drop
        // target as well. folder_list_ must already be set at this point.
        configure_source_drop_target({folder_list_, card.body});

        auto* buttons = new QWidget(card.body);
        buttons->setObjectName("source_buttons");
        auto* buttons_layout = new QVBoxLayout(buttons);
        buttons_layout->setContentsMargins(10, 0, 0, 0);
        buttons_layout->setSpacing(6);
        add_files_button_ =
            make_button("Add Files", "add_files_button", 16, buttons, [this] { add_files(); });
        add_folder_button_ =
            make_button("Add Folder", "add_folder_button", 16, buttons, [this] { add_folder(); });
        auto* remove_button =
            make_button("Remove", "remove_button", 16, buttons, [this] { remove_folder(); });
        auto* save_settings_button = make_button("Save Settings", "save_settings_button", 16,
                                                 buttons, [this] { save_config(); });
        auto* exclusions_button = make_button("Exclusions...", "exclusions_button", 16, buttons,
                                              [this] { open_exclusions(); });
        for (ui::RoundedButton* button : {add_files_button_, add_folder_button_, remove_button,
                                          save_settings_button, exclusions_button}) {
            buttons_layout->addWidget(button);
        }
        buttons_layout->addStretch(1);
        grid->addWidget(buttons, 0, 2, Qt::AlignTop);
        // The list takes all the spare width, while the button column keeps the width of its
        // content.
        grid->setColumnStretch(0, 1);
        grid->setRowStretch(0, 1);
        page->add_main_section(card.frame);
    }

    // 4. Run controls.
    {
        // The plain panel padding with a floor of 12: a panel_pad of 10 gives 12, and 18 stays 18.
        Card card = make_card(page, "", "run_card", std::max(12, layout.panel_pad));
        auto* row = new QHBoxLayout(card.body);
        row->setContentsMargins(0, 0, 0, 0);
        // The only button on the page built with the accent variant.
        start_button_ = make_button(
            "Start Backup Now", "start_button", 18, card.body, [this] { start_backup_now(); },
            true);
        stop_button_ =
            make_button("Stop Backup", "stop_button", 14, card.body, [this] { stop_backup(); });
        // Set at build time because no backup has been started from this page yet.
        set_button(stop_button_, false);
        row->addWidget(start_button_);
        row->addSpacing(8);
        row->addWidget(stop_button_);
        // The stretch sits between the buttons and the texts, so the texts are pushed to the right
        // edge as the window widens.
        row->addStretch(1);
        auto* texts = new QWidget(card.body);
        texts->setObjectName("run_texts");
        auto* texts_layout = new QVBoxLayout(texts);
        texts_layout->setContentsMargins(0, 0, 0, 0);
        texts_layout->setSpacing(3);
        auto* next_run_label = make_value_label("Next run", "next_run_label", texts);
        next_run_label->setAlignment(Qt::AlignRight);
        bind_label(next_run_label, *vars_.next_run);
        auto* last_backup_label =
            make_value_label("Last backup", "last_backup_label", texts, ui::style_names::MUTED);
        last_backup_label->setAlignment(Qt::AlignRight);
        bind_label(last_backup_label, *vars_.last_backup);
        texts_layout->addWidget(next_run_label);
        texts_layout->addWidget(last_backup_label);
        row->addWidget(texts);
        page->add_main_section(card.frame);
    }

    // 5. Progress.
    {
        Card card = make_card(page, "Progress", "progress_card");
        auto* stack = new QVBoxLayout(card.body);
        stack->setContentsMargins(0, 0, 0, 0);
        // Automatic spacing is off because the gaps differ: 6 pixels tie each text to the bar
        // below it, and 8 separate the overall pair from the current file pair.
        stack->setSpacing(0);
        auto* status_label = make_value_label("Status", "status_label", card.body);
        bind_label(status_label, *vars_.status);
        stack->addWidget(status_label);
        stack->addSpacing(6);
        auto* overall = named(new QProgressBar(card.body), "overall_progress", "Overall progress");
        bind_progress(overall, *vars_.overall_progress);
        stack->addWidget(overall);
        stack->addSpacing(8);
        auto* file_text = make_value_label("Current file", "file_label", card.body);
        bind_label(file_text, *vars_.file_label);
        stack->addWidget(file_text);
        stack->addSpacing(6);
        auto* file_bar = named(new QProgressBar(card.body), "file_progress", "File progress");
        bind_progress(file_bar, *vars_.file_progress);
        stack->addWidget(file_bar);
        page->add_main_section(card.frame);
    }

    // 6. Activity.
    {
        Card card = make_card(page, "Activity", "activity_card");
        auto* grid = new QGridLayout(card.body);
        grid->setContentsMargins(0, 0, 0, 0);
        log_ = named(new QPlainTextEdit(card.body), "log", "Activity");
        log_->setReadOnly(true);
        // Lines break only between words. A long path without spaces stays in one piece and is
        // reached by scrolling sideways.
        log_->setWordWrapMode(QTextOption::WordWrap);
        // Once the limit is passed Qt drops the oldest blocks from the top, so a long session
        // cannot grow the log without bound. A block is one paragraph, so a wrapped message counts
        // once.
        log_->setMaximumBlockCount(MAX_ACTIVITY_LINES);
        log_->setFont(ui::make_font(ui::UI_FONT));
        // Must follow setFont, because the line spacing is read from the font in use. With 8 rows
        // and a spacing of 16 the height is 8 * 16 + 14 = 142 pixels.
        log_->setFixedHeight(layout.log_rows * log_->fontMetrics().lineSpacing() + 14);
        grid->addWidget(log_, 0, 0);
        page->add_main_section(card.frame);
    }

    // 7. Version footer.
    auto* footer = make_label(qt_text(std::string(APP_NAME) + " v" + build_settings::VERSION),
                              "version_footer", page->main_canvas());
    footer->setAlignment(Qt::AlignCenter);
    footer->setFont(ui::make_font(ui::UI_SMALL_FONT));
    ui::set_widget_background(footer, ui::qcolor(ui::COLORS.app_bg));
    // QColor::name() yields the colour as "#rrggbb", a form that style sheets accept.
    footer->setStyleSheet(QStringLiteral("color: %1;").arg(ui::qcolor(ui::COLORS.footer).name()));
    // The footer is a bare label on the page's canvas, not a card, but it is added as a section
    // like the others, with its own margin value.
    page->add_main_section(footer, metrics.main_card_margin_y);
}

// Shows where backups will go, built from the destination root and the PC name. It runs once while
// the page is built and again whenever either variable notifies its observer. The result is only
// displayed here, not stored.
void BackupApp::refresh_remote_path() {
    // The label is created late in the settings section, so a call before that does nothing.
    if (remote_path_label_ == nullptr) {
        return;
    }
    const std::string root =
        safe_segment(entry_value(*vars_.destination_root), DEFAULT_DESTINATION_ROOT);
    // An empty PC name falls back to the suggestion, the same text the field shows as its hint, so
    // hint and path agree. With the suggestion "DESK-1", an empty field passes "DESK-1" to
    // safe_segment, while "Laptop" passes "Laptop" with "DESK-1" as the second argument.
    const std::string typed = entry_value(*vars_.device_name);
    const std::string device =
        safe_segment(typed.empty() ? suggested_device_name_ : typed, suggested_device_name_);
    remote_path_label_->set_value(qt_text(remote_join(root, device)));
}

// Returns a copy, so later edits do not change what the caller holds. Nothing is trimmed or
// replaced here: an empty result means an empty field, and choosing a fallback is left to the
// caller, as refresh_remote_path does.
std::string BackupApp::entry_value(const TextVariable& variable) const {
    // The fields show their hints as Qt placeholders, never as text, so a bound variable holds
    // only what was typed (or a hint the user took by focusing the field).
    return variable.get();
}

}  // namespace vexmoor
