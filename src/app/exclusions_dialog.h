// The "Exclusions..." dialog: the user's exclusion patterns in a plain-text editor, one a line,
// saved only by Save and only when every line can be used.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace vexmoor {

class ExclusionsDialog : public QDialog {
    Q_OBJECT

  public:
    // `save` gets the text as typed and answers whether the dialog may close (it names an
    // unusable line itself and keeps everything as it was).
    using Save = std::function<bool(const std::string& text)>;

    ExclusionsDialog(QWidget* window, const std::vector<std::string>& patterns, Save save);

    void save_exclusions();

  private:
    Save save_;
    QPlainTextEdit* editor_ = nullptr;
};

}  // namespace vexmoor
