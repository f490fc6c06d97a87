#include "support/Archives.h"

#include <sys/resource.h>
#include <zip.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC  // private to the tests, whatever else links stb_image_write
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace support {

std::string MakeZip(const std::vector<ZipItem>& items) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) throw std::runtime_error(std::string("zip: ") + zip_error_strerror(&error));
    zip_source_keep(buffer);
    for (const ZipItem& item : items) {
        zip_int64_t index;
        if (!item.name.empty() && item.name.back() == '/') {
            index = zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* data = zip_source_buffer(archive, item.bytes.data(), item.bytes.size(), 0);
            index = zip_file_add(archive, item.name.c_str(), data, ZIP_FL_ENC_UTF_8);
            if (index < 0) zip_source_free(data);
        }
        if (index < 0) throw std::runtime_error(std::string("zip add: ") + zip_strerror(archive));
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), item.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 0);
    }
    if (zip_close(archive) != 0) throw std::runtime_error(std::string("zip close: ") + zip_strerror(archive));
    std::string bytes;
    zip_stat_t stat;
    if (zip_source_stat(buffer, &stat) == 0 && zip_source_open(buffer) == 0) {
        bytes.resize(static_cast<size_t>(stat.size));
        zip_source_read(buffer, bytes.data(), bytes.size());
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

std::string WithDeclaredSize(std::string zip, std::uint32_t declaredSize) {
    auto patch = [&](const char* signature, size_t offset) {
        for (size_t at = zip.find(signature, 0, 4); at != std::string::npos; at = zip.find(signature, at + 4, 4))
            std::memcpy(zip.data() + at + offset, &declaredSize, 4);  // little-endian on the test machines
    };
    patch("PK\x03\x04", 22);  // local header: uncompressed size
    patch("PK\x01\x02", 24);  // central header: uncompressed size
    return zip;
}

namespace {
void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}
}  // namespace

std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::string out;
    if (!stbi_write_png_to_func(Append, &out, width, height, 4, rgba.data(), width * 4))
        throw std::runtime_error("png encode failed");
    return out;
}

std::string EncodeJpeg(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::string out;
    if (!stbi_write_jpg_to_func(Append, &out, width, height, 4, rgba.data(), 95))
        throw std::runtime_error("jpeg encode failed");
    return out;
}

std::string SolidPng(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return EncodePng(width, height, rgba);
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    softBefore_ = limit.rlim_cur;
    handlerBefore_ = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = softBefore_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handlerBefore_);
}

}  // namespace support
