#pragma once
// Short video clips made at test time with the ffmpeg command (no binary fixture in the repository): every frame one
// shade of grey that grows with the frame's index, so a test can tell from a pixel which frame it sees.
#include <filesystem>
#include <string>

namespace support {

struct TestClip {
    int width = 64;
    int height = 36;
    int frameRate = 10;
    int frames = 10;
    int audioTracks = 2;
    int keyFrameInterval = 4;

    // Writes the clip as an MP4 file (MPEG-4 video, AAC audio tracks); false, with the command's complaint, when
    // ffmpeg fails.
    bool Write(const std::filesystem::path& file, std::string* error = nullptr) const;

    // The grey level (red, green and blue alike) that frame `index` decodes to, within a few levels.
    static int GreyOf(int index);
};

}  // namespace support
