/*
 * Finds picture files by name and loads them, shrunk for display. load_asset_image gets a path
 * from asset_path, which tries the folders of asset_candidates in order, and passes the decoded
 * picture on to shrink_to_fit. A failed step ends in an empty optional or a null image, not in an
 * error. One static override, set and restored by ScopedAssetFolders, replaces the whole folder
 * list while it holds a value.
 */
#include "ui/assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>

namespace vexmoor::ui {

namespace {

std::optional<QStringList>& folders_override() {
    static std::optional<QStringList> folders;
    return folders;
}

}  // namespace

QStringList asset_candidates() {
    // An override holding an empty list still counts as set: there is then no folder to search,
    // and asset_path finds nothing.
    if (folders_override()) {
        return *folders_override();
    }
    QStringList folders;
    // applicationDirPath needs a living application object, so without one the current directory
    // takes its place.
    const QString program_dir = QCoreApplication::instance() != nullptr
                                    ? QCoreApplication::applicationDirPath()
                                    : QDir::currentPath();
    // A packaged build on Linux keeps its data under share/; elsewhere the resource folder is the
    // program folder.
    const QString share =
        QDir(program_dir).absoluteFilePath(QStringLiteral("../share/vexmoor-drive/assets"));
    if (QFileInfo(share).isDir()) {
        folders << QDir::cleanPath(share);
    }
    folders << QDir(program_dir).absoluteFilePath(QStringLiteral("assets"));
#ifdef VEXMOOR_SOURCE_ASSETS_DIR
    folders << QStringLiteral(VEXMOOR_SOURCE_ASSETS_DIR);
#endif
    // The first of two equal entries stays, so the search order is kept.
    folders.removeDuplicates();
    return folders;
}

std::optional<QString> asset_path(const QString& name) {
    if (name.isEmpty()) {
        return std::nullopt;
    }
    for (const QString& folder : asset_candidates()) {
        const QString path = QDir(folder).absoluteFilePath(name);
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return std::nullopt;
}

QImage shrink_to_fit(const QImage& image, std::optional<int> max_width,
                     std::optional<int> max_height) {
    if (image.isNull() || (!max_width && !max_height)) {
        return image;
    }
    // A missing limit becomes the picture's own side, whose ratio of 1 never decides the scale. A
    // limit of zero or less counts as 1.
    const int limit_w = std::max(1, max_width.value_or(image.width()));
    const int limit_h = std::max(1, max_height.value_or(image.height()));
    if (image.width() <= limit_w && image.height() <= limit_h) {
        return image;  // never enlarged
    }
    // The tighter side decides: 400x200 into 100x100 gives ratios 0.25 and 0.5, so 0.25 is used
    // and the result is 100x50.
    const double scale = std::min(static_cast<double>(limit_w) / image.width(),
                                  static_cast<double>(limit_h) / image.height());
    // Thin pictures would otherwise lose a side to truncation: 1000x2 at a limit of 100 wide gives
    // a height of 0.2, raised to 1.
    const QSize size(std::max(1, static_cast<int>(image.width() * scale)),
                     std::max(1, static_cast<int>(image.height() * scale)));
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage load_asset_image(const QString& name, std::optional<int> max_width,
                        std::optional<int> max_height) {
    const std::optional<QString> path = asset_path(name);
    if (!path) {
        return {};
    }
    QImageReader reader(*path);
    // A broken file gives no picture and no message.
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
        return {};
    }
    return shrink_to_fit(image, max_width, max_height);
}

// The old override is copied before the body replaces it. Nested guards must therefore end in
// reverse order, or an outer list comes back too early.
ScopedAssetFolders::ScopedAssetFolders(QStringList folders) : previous_(folders_override()) {
    folders_override() = std::move(folders);
}

ScopedAssetFolders::~ScopedAssetFolders() {
    folders_override() = previous_;
}

}  // namespace vexmoor::ui
