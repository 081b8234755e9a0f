// The program's pictures: where they are looked for and how they are loaded.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace vexmoor::ui {

inline constexpr const char* LOGO_ASSET = "VEXMOORlogo.png";
inline constexpr const char* BACKGROUND_ASSET = "VexmoorBackground.png";

// Folders searched in order: "assets" in the resource folder, "assets" beside the program, then
// the development tree's assets.
QStringList asset_candidates();

// The first candidate folder holding `name`; none when no folder has it.
std::optional<QString> asset_path(const QString& name);

// The picture as 32-bit ARGB, shrunk to fit max_width x max_height (each optional) keeping its
// proportions, never enlarged. A missing or unreadable file gives a null image, silently.
QImage load_asset_image(const QString& name, std::optional<int> max_width = {},
                        std::optional<int> max_height = {});

// Shrinks to fit inside the limits keeping proportions; never enlarges. Pure, for tests too.
QImage shrink_to_fit(const QImage& image, std::optional<int> max_width,
                     std::optional<int> max_height);

// Replaces the candidate folders while it lives (tests).
class ScopedAssetFolders {
  public:
    explicit ScopedAssetFolders(QStringList folders);
    ~ScopedAssetFolders();
    ScopedAssetFolders(const ScopedAssetFolders&) = delete;
    ScopedAssetFolders& operator=(const ScopedAssetFolders&) = delete;

  private:
    std::optional<QStringList> previous_;
};

}  // namespace vexmoor::ui
