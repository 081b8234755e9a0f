// Observable values behind the window's controls: every write notifies every observer, also when
// the value does not change, so a control and the code that watches it never fall out of step.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vexmoor {

template <typename T>
class UiVariable {
  public:
    using Observer = std::function<void(const T&)>;

    UiVariable(std::string name, T initial) : name_(std::move(name)), value_(std::move(initial)) {}
    UiVariable(const UiVariable&) = delete;
    UiVariable& operator=(const UiVariable&) = delete;

    [[nodiscard]] const T& get() const noexcept { return value_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }

    // Writes the value and calls the observers in the order they were added. An observer may
    // write the variable again; that write notifies in its turn.
    void set(T value) {
        value_ = std::move(value);
        // Observers added while notifying are called from the next write on.
        const std::size_t count = observers_.size();
        for (std::size_t i = 0; i < count; ++i) {
            const Observer observer = observers_[i];  // a copy: the list may grow meanwhile
            observer(value_);
        }
    }

    // Adds an observer alongside the others.
    void observe(Observer observer) { observers_.push_back(std::move(observer)); }

  private:
    std::string name_;
    T value_;
    std::vector<Observer> observers_;
};

using TextVariable = UiVariable<std::string>;
using BoolVariable = UiVariable<bool>;
using NumberVariable = UiVariable<double>;

}  // namespace vexmoor
