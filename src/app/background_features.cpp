// The exclusions dialog and the tray messages of a run's end: BackupApp's side. The dialog is
// ExclusionsDialog's, the rules are in core/exclusion_patterns and core/run_end_notice, the
// message goes through DesktopIntegration.
#include "app/backup_app.h"

#include <QPlainTextEdit>

#include "app/background_options.h"
#include "app/desktop_integration.h"
#include "app/exclusions_dialog.h"
#include "core/exclusion_patterns.h"
#include "core/failure_text.h"
#include "core/path_rules.h"
#include "core/run_end_notice.h"
#include "ui/scroll_page.h"

namespace vexmoor {

void BackupApp::open_exclusions() {
    if (exclusions_dialog_) {
        exclusions_dialog_->close();  // a new dialog always starts from the patterns as saved
    }
    exclusions_dialog_ =
        new ExclusionsDialog(this, background_->exclusion_patterns(),
                             [this](const std::string& text) { return save_exclusions(text); });
    exclusions_dialog_->show();
}

bool BackupApp::save_exclusions(const std::string& text) {
    ExclusionPatternList list = exclusion_patterns_from_text(text, native_path_syntax());
    if (list.problem) {
        QWidget* parent = exclusions_dialog_ ? static_cast<QWidget*>(exclusions_dialog_) : this;
        dialogs_.error(parent, "This exclusion pattern can't be used:\n" + list.problem->pattern +
                                   "\n\n" + list.problem->reason + "\n\nNothing was saved.");
        return false;
    }
    background_->set_exclusion_patterns(std::move(list.patterns));
    replace_config_from_ui("with the exclusions");
    // What the live backup compares against was walked with the old patterns.
    clear_live_state();
    if (config_data_.schedule_enabled) {
        schedule_next_run();
    }
    vars_.status->set("Exclusions saved.");
    return true;
}

void BackupApp::show_activity_log() {
    show_window();
    auto* scroll_page = qobject_cast<ui::ScrollPage*>(main_page_);
    if (scroll_page != nullptr && log_ != nullptr) {
        // The page places its cards itself: scroll to the card that holds the log, in its place
        // after the layout that showing the window brings.
        scroll_page->sync_scroll_content_size();
        QWidget* card = log_;
        while (card->parentWidget() != nullptr && card->parentWidget() != scroll_page->widget()) {
            card = card->parentWidget();
        }
        scroll_page->ensureWidgetVisible(card, 0, 0);
        log_->setFocus();
    }
}

void BackupApp::notify_run_end(const std::optional<DoneEvent>& done,
                               const std::string& error_text) {
    try {
        RunEndFacts facts;
        facts.started_by_schedule = active_backup_source_ == SCHEDULED_RUN;
        facts.done = done;
        facts.error = error_text;
        facts.window_hidden = isHidden() || isMinimized();
        facts.notify_on_failure = background_->notify_on_failure();
        facts.leaving = exiting_;
        facts.last_failure_told = background_->last_failure_told();
        const bool clean = done && done->failed == 0;
        if (const auto notice = run_end_notice(facts)) {
            if (desktop_->show_message(notice->text, notice->failure) && notice->failure) {
                background_->set_last_failure_told(notice->text);
            }
        }
        if (clean) {
            background_->set_last_failure_told({});
        }
    } catch (...) {
        // A notice that can't be shown changes nothing about the run's end.
        failure_report()(current_failure_text());
    }
}

}  // namespace vexmoor
