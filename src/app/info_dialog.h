// The info dialog: the application's name and version and the storage service it talks to.
#pragma once

#include <QDialog>
#include <string>

namespace vexmoor {

class InfoDialog : public QDialog {
    Q_OBJECT

  public:
    InfoDialog(QWidget* window, const std::string& storage_url);
};

}  // namespace vexmoor
