// Test versions of the window's seams: scripted message boxes and pickers, a hand-set clock,
// timers that fire only when told, and a worker launcher whose workers end when told.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QString>

#include "app/app_seams.h"

namespace vexmoor::test {

class ScriptedDialogs : public Dialogs {
  public:
    struct Box {
        std::string kind;  // "information", "warning", "error", "question"
        std::string text;
    };

    std::vector<Box> boxes;
    std::deque<bool> answers;  // for questions; none left: No
    // Runs once, while the next box is "open" (the event loop would run timers meanwhile).
    std::function<void()> while_open;
    std::deque<std::vector<std::string>> picked_files;
    std::deque<std::optional<std::string>> picked_folders;
    std::vector<std::string> picker_titles;

    void information(QWidget*, const std::string& text) override { show("information", text); }
    void warning(QWidget*, const std::string& text) override { show("warning", text); }
    void error(QWidget*, const std::string& text) override { show("error", text); }
    bool ask_yes_no(QWidget*, const std::string& text) override {
        show("question", text);
        if (answers.empty()) {
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<std::string> pick_files(QWidget*, const std::string& title) override {
        picker_titles.push_back(title);
        if (picked_files.empty()) {
            return {};
        }
        auto files = picked_files.front();
        picked_files.pop_front();
        return files;
    }
    std::optional<std::string> pick_folder(QWidget*, const std::string& title) override {
        picker_titles.push_back(title);
        if (picked_folders.empty()) {
            return std::nullopt;
        }
        auto folder = picked_folders.front();
        picked_folders.pop_front();
        return folder;
    }

    [[nodiscard]] std::vector<std::string> texts() const {
        std::vector<std::string> all;
        for (const Box& box : boxes) {
            all.push_back(box.text);
        }
        return all;
    }

  private:
    void show(const char* kind, const std::string& text) {
        boxes.push_back({kind, text});
        if (while_open) {
            auto action = std::move(while_open);
            while_open = nullptr;
            action();
        }
    }
};

class ManualClock : public Clock {
  public:
    LocalDateTime now{std::chrono::sys_days{std::chrono::year{2024} / 3 / 9}.time_since_epoch() +
                      std::chrono::hours{14} + std::chrono::minutes{30}};
    double monotonic = 1000.0;

    LocalDateTime local_now() override { return now; }
    double monotonic_seconds() override { return monotonic; }
};

class ManualTimers : public Timers {
  public:
    struct Armed {
        Id id;
        int delay_ms;
        std::string name;
        std::function<void()> action;
        bool done = false;
    };

    std::vector<Armed> armed;

    Id single_shot(int delay_ms, const std::string& name, std::function<void()> action) override {
        armed.push_back({next_id_, delay_ms, name, std::move(action), false});
        return next_id_++;
    }
    void cancel(Id id) override {
        for (Armed& timer : armed) {
            if (timer.id == id) {
                timer.done = true;
            }
        }
    }

    // (name, delay) of the timers armed so far, in arming order.
    [[nodiscard]] std::vector<std::pair<std::string, int>> log() const {
        std::vector<std::pair<std::string, int>> all;
        for (const Armed& timer : armed) {
            all.emplace_back(timer.name, timer.delay_ms);
        }
        return all;
    }

    // The delay of the pending timer with this name; -1 when none is pending.
    [[nodiscard]] int pending_delay(const std::string& name) const {
        for (const Armed& timer : armed) {
            if (!timer.done && timer.name == name) {
                return timer.delay_ms;
            }
        }
        return -1;
    }

    // Fires the oldest pending timer of that name; false when none is pending.
    bool fire(const std::string& name) {
        for (std::size_t i = 0; i < armed.size(); ++i) {
            if (!armed[i].done && armed[i].name == name) {
                armed[i].done = true;
                auto action = armed[i].action;  // the list may grow while it runs
                action();
                return true;
            }
        }
        return false;
    }

  private:
    Id next_id_ = 1;
};

class ManualLauncher : public WorkerLauncher {
  public:
    struct Handle : WorkerHandle {
        bool running = true;
        bool alive() const override { return running; }
        bool wait_for(std::chrono::milliseconds) override { return !running; }
    };

    std::vector<std::shared_ptr<Handle>> handles;
    std::vector<std::function<void()>> bodies;

    std::shared_ptr<WorkerHandle> start(std::function<void()> body) override {
        auto handle = std::make_shared<Handle>();
        handles.push_back(handle);
        bodies.push_back(std::move(body));
        return handle;
    }

    void finish_all() {
        for (auto& handle : handles) {
            handle->running = false;
        }
    }
};

// A notification area that is there or not as the test says, and remembers what it shows.
class FakeTray : public TrayIcon {
  public:
    struct Message {
        std::string title;
        std::string text;
        bool failure = false;
    };

    bool host = true;  // a tray host runs
    bool messages_supported = true;
    std::vector<Message> messages;
    std::function<void()> message_clicked;
    bool shown = false;
    int shows = 0;
    int removals = 0;
    bool remove_fails = false;
    QImage image;
    QString tooltip;
    QPointer<QMenu> menu;

    bool available() const override { return host; }
    void show(const QImage& picture, const QString& text, QMenu* context) override {
        ++shows;
        shown = true;
        image = picture;
        tooltip = text;
        menu = context;
    }
    void remove() override {
        ++removals;
        shown = false;
        if (remove_fails) {
            throw std::runtime_error("the tray went away");
        }
    }
    bool show_message(const QString& title, const QString& text, bool failure) override {
        if (!shown || !messages_supported) {
            return false;
        }
        messages.push_back({title.toStdString(), text.toStdString(), failure});
        return true;
    }
    void on_message_clicked(std::function<void()> action) override {
        message_clicked = std::move(action);
    }
    // The user chooses the last message shown.
    void click_message() const {
        if (message_clicked) {
            message_clicked();
        }
    }
};

// The single-instance lock as main() holds it: tells when it is let go.
class FakeInstanceLock : public InstanceLock {
  public:
    explicit FakeInstanceLock(std::shared_ptr<bool> released) : released_(std::move(released)) {}
    ~FakeInstanceLock() override { *released_ = true; }

  private:
    std::shared_ptr<bool> released_;
};

}  // namespace vexmoor::test
