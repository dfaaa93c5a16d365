/*
 * The folder prompt is a parentless Qt dialog on the heap that frees itself when closed and
 * reports through its finished signal, so the caller gets its answer after the function has
 * returned; showing a folder makes sure it exists, then passes it to the system opener.
 */
#include "apps/desktop/src/windows/settings/folder_picker.h"

#include <QFileDialog>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include "apps/desktop/src/services/system_opener/system_opener.h"

namespace orvix_desktop::settings {

void pick_folder_with_dialog(kit::App&, std::function<void(std::optional<std::string>)> answer) {
  auto* dialog = new QFileDialog(nullptr, QStringLiteral("Recordings folder"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly, true);
  dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Record here"));
  QObject::connect(
      dialog, &QFileDialog::finished, [dialog, answer = std::move(answer)](int result) {
        std::optional<std::string> chosen;
        // Qt defers the deletion on close, so the dialog can still be read here.
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty() && !files.front().isEmpty()) {
          chosen = files.front().toStdString();
        }
        answer(std::move(chosen));
      });
  dialog->open();
}

void open_folder_in_file_manager(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  system_opener::open_with_system(folder);
}

}  // namespace orvix_desktop::settings
