#pragma once
// Test content made at test time: zip archives (libzip), PNG and JPEG images (stb_image_write), and a cap on the
// size of files this process may write (a disk that fills up at a chosen byte).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace support {

struct ZipItem {
    std::string name;   // a name ending with '/' makes a folder entry
    std::string bytes;
    bool deflate = true;
};

// A zip archive of the items, in their order.
std::string MakeZip(const std::vector<ZipItem>& items);

// A zip archive whose entries all claim `declaredSize` inflated bytes, whatever they really hold (a bomb that lies
// about its size). The sizes are rewritten in both the local and the central headers.
std::string WithDeclaredSize(std::string zip, std::uint32_t declaredSize);

// RGBA pixels, rows from the top, `width * height * 4` bytes.
std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba);
std::string EncodeJpeg(int width, int height, const std::vector<std::uint8_t>& rgba);
// An image of one colour.
std::string SolidPng(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

// While alive, a file of this process cannot grow past `bytes`: the write that would pass it fails with EFBIG
// (SIGXFSZ is ignored meanwhile), as on a full disk. Restores both on destruction.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t softBefore_;
    void (*handlerBefore_)(int);
};

}  // namespace support
