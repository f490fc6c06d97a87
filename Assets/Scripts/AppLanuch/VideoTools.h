#pragma once
// The routines around the intro video: copying it once out of the application package into writable storage,
// showing the still frame saved at an earlier start while the video is prepared, saving that still from the playing
// video, drawing a PNG file into a render target, and finding a video file's local path through the asset system.
// The boot driver's ShowVideo starts DoShowVideo; the rest is for the game code and scene controls.
// Main thread only: the routines advance once per frame and write their files synchronously.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/image/RenderTexture.h"
#include "engine/Routine.h"
#include "engine/image/Texture2D.h"

namespace tazu {

class VideoTools {
public:
    // The intro video's asset path, for callers of GetCGFilePath.
    static constexpr const char* cgMp4File = "Assets/AppLanuch/Video/CgRes.mp4";
    // The intro video's entry inside the application package, and its writable copy under the persistent data
    // folder (which is also the asset system's download folder + "/Video/CgRes.mp4").
    static constexpr const char* kPackageEntry = "assets/Bundles/Video/CgRes.mp4";
    static constexpr const char* kCopyPath = "Bundles/Video/CgRes.mp4";
    // The package's own video is read whole into memory to be copied: bounded by this, not by the smaller bound on
    // bodies from servers.
    static constexpr std::uint64_t kMaxVideoBytes = std::uint64_t{1} << 30;
    // The size of the still: the video player's render target.
    static constexpr int kStillWidth = 1280;
    static constexpr int kStillHeight = 720;
    // Game time between the first preparation and the saving of the still.
    static constexpr double kStillDelaySeconds = 0.5;

    // The saved still frame: the persistent data folder + "/Bundles/Video/temp.png".
    static std::string imgPath();
    // The writable copy of the intro video.
    static std::string CopyPath();
    // The package address of the intro video: "jar:file://" + the package's path + "!/" + kPackageEntry.
    static std::string PackageAddress();

    // Shows the still, copies the video out of the package when there is no copy yet, and prepares and plays the
    // copy (looping); on the first preparation the still is saved. Run it on a component.
    static engine::Routine DoShowVideo();
    // Saves the target's picture as the still, once: an existing still is never replaced.
    static engine::Routine SaveCGFrame(std::shared_ptr<engine::RenderTexture> rt);
    // Draws the PNG file at `path`, scaled, into the target; nothing when there is no such file or it does not
    // decode (with an error line for the latter).
    static void TextTuretoRt(engine::RenderTexture& targetRenderTexture, const std::string& path, int width,
                             int height);
    // A texture of `width` x `height` holding the decoded file (whose image sets the final size); the texture stays
    // at the given size, empty, when the file cannot be read or decoded (`error` says why).
    static std::unique_ptr<engine::Texture2D> LoadTextureFromPNG(const std::string& filePath, int width, int height,
                                                                 std::string* error = nullptr);
    // Gives `cb` the local path of the video asset `filePath`: at once the base-package copy's path when that copy
    // exists, and in every case the outcome of a raw-file load of the asset (its local path, or the empty text when
    // it failed or no manifest lists it). The load's reference is kept until the player ends.
    static void GetCGFilePath(const std::string& filePath, std::function<void(const std::string&)> cb);
};

}  // namespace tazu
