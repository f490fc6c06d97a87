#include "stashel/remote/UGCPartRemoteRequestHandler.h"

#include <cmath>
#include <exception>
#include <vector>

#include "engine/Debug.h"
#include "engine/Stopwatch.h"
#include "engine/io/Zip.h"
#include "stashel/download/DownloadContentRequest.h"
#include "stashel/remote/UGCPartRemoteRequest.h"
#include "stashel/versions/Assets.h"

namespace stashel {
namespace {

// Zip entries are decoded into textures of this size first, then scaled.
constexpr int kEntryTextureSide = 128;
// A cut that takes this long or longer is logged with its duration.
constexpr int64_t kSlowCutMilliseconds = 30;

std::string CellName(int k) { return std::to_string(k / 2 + 1) + (k % 2 == 0 ? "" : "_alpha"); }

}  // namespace

UGCPartRemoteRequestHandler::UGCPartRemoteRequestHandler(UGCPartRemoteRequest& request)
    : RemoteImageRequestHandlerRuntime(request) {}

std::unique_ptr<RemoteImageRequestHandler> UGCPartRemoteRequestHandler::CreateInstance(UGCPartRemoteRequest& request) {
    return std::make_unique<UGCPartRemoteRequestHandler>(request);
}

UGCPartRemoteRequest& UGCPartRemoteRequestHandler::part() { return static_cast<UGCPartRemoteRequest&>(_request); }

int UGCPartRemoteRequestHandler::SmallSize() { return Assets::Quality == "High" ? 256 : 128; }

void UGCPartRemoteRequestHandler::OnDownloadCompleted(DownloadContentRequest& transfer) {
    if (_request.isDone()) return Dispose();  // cancelled meanwhile: the end belongs to nobody
    if (RetryOrFail(transfer, "Load UgcPart Image Download Fail ")) return;
    Texture texture = transfer.texture;
    if (!TakeDownload(transfer)) return;
    if (_request.isZip) {
        _step = Step::Unzip;
        return;
    }
    // A texture that the transfer decoded is within the device's largest already (the transfer refuses a larger
    // one, see RetryOrFail); it decodes only addresses ending ".png", ".jpg" or ".jpeg", the rest are decoded here.
    if (!texture) {
        auto decoded = std::make_shared<engine::Texture2D>(SmallSize(), SmallSize());
        const RemoteImageBudget::Outcome outcome = DecodeOne(*decoded, bytes);
        if (outcome == RemoteImageBudget::Outcome::Refused) return;
        if (outcome == RemoteImageBudget::Outcome::Decoded) texture = std::move(decoded);
    }
    bytes.clear();
    if (!texture) return Fail("texture null");
    _request.asset = std::move(texture);
    _step = Step::Unzip;  // cut at the next pass
}

void UGCPartRemoteRequestHandler::UpdateUnzip() {
    if (_request.isZip) return UnzipParts();
    SplitTextures();
}

void UGCPartRemoteRequestHandler::UnzipParts() {
    std::string why;
    auto archive = engine::ReadZip(bytes, {}, &why);
    if (!archive) return Fail(why);
    if (!archive->duplicateNames.empty())
        return Fail("the entry name \"" + archive->duplicateNames.front() + "\" is used twice");
    TextureMap parts;
    const int side = SmallSize();
    RemoteImageBudget budget(engine::Texture2D::kMaxImageSide);  // for the archive's entries together
    for (engine::ZipEntry& entry : archive->entries) {
        if (entry.name.empty()) continue;
        auto texture = std::make_shared<engine::Texture2D>(kEntryTextureSide, kEntryTextureSide);
        texture->name = entry.name;
        // One that does not decode keeps the blank texture; one too large fails the load. Each is kept at side x side.
        const auto kept = static_cast<std::uint64_t>(side) * static_cast<std::uint64_t>(side);
        if (budget.Decode(*texture, entry.bytes, &why, kept) == RemoteImageBudget::Outcome::Refused)
            return Refuse(entry.name + ": " + why);
        parts.emplace(entry.name, ScaleTexture(texture, side, side));
    }
    bytes.clear();
    _request.assets = std::move(parts);
    Succeed();
}

void UGCPartRemoteRequestHandler::SplitTextures() {
    try {
        if (!_request.asset) {
            // Read from the cache or a local address: decode in this pass, cut in the next.
            auto texture = std::make_shared<engine::Texture2D>(SmallSize(), SmallSize());
            const RemoteImageBudget::Outcome outcome = DecodeOne(*texture, bytes);
            if (outcome == RemoteImageBudget::Outcome::Refused) return;
            if (outcome == RemoteImageBudget::Outcome::Decoded) {
                bytes.clear();
                _request.asset = std::move(texture);
                return;
            }
            engine::Debug::LogError("本地缓存文件损坏:" + address());
            return OnLocalLoadFail("本地缓存图片损坏");
        }
        engine::Stopwatch watch = engine::Stopwatch::StartNew();
        std::optional<TextureMap> cells = SplitTextures(_request.asset, SmallSize(), part().textureCount);
        const int64_t took = watch.ElapsedMilliseconds();
        if (took >= kSlowCutMilliseconds)
            engine::Debug::Log("分割UgcPart图片耗时===" + address() + " - " + std::to_string(took));
        if (!cells) {
            engine::Debug::LogError("图片分割失败:" + address());
            return Fail("SplitTextures Error");
        }
        _request.assets = std::move(*cells);
        _request.asset.reset();  // the atlas is cut up
        Succeed();
    } catch (const std::exception& e) {
        engine::Debug::LogError("图片分割异常:" + address() + "," + e.what());
        Fail(e.what());
    }
}

// 1. rows = height / smallSize, columns = width / smallSize; strips beyond whole cells at the top and right are
//    ignored.
// 2. Row by row from the bottom, each row from the left: copy the cell whose lower-left corner is (column, row) times
//    smallSize into a texture of its own, named by the cell's number k: k / 2 + 1, and "_alpha" for odd k.
// 3. Stop once texCount cells are cut; the first cell is always cut.
std::optional<UGCPartRemoteRequestHandler::TextureMap> UGCPartRemoteRequestHandler::SplitTextures(
    const Texture& texture, int smallSize, int texCount) {
    auto refuse = [](const std::string& why) -> std::optional<TextureMap> {
        engine::Debug::LogError("SplitTextures:" + why);
        return std::nullopt;
    };
    if (!texture) return refuse("no texture");
    if (smallSize <= 0) return refuse("cells of " + std::to_string(smallSize) + " pixels");
    const int rows = texture->height / smallSize;
    const int columns = texture->width / smallSize;
    if (rows == 0 || columns == 0)
        return refuse("the atlas of " + std::to_string(texture->width) + "x" + std::to_string(texture->height) +
                      " holds no cell of " + std::to_string(smallSize));
    TextureMap cells;
    int k = 0;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            std::string why;
            auto block = texture->GetPixels(column * smallSize, row * smallSize, smallSize, smallSize, &why);
            if (!block) return refuse(why);
            auto cell = std::make_shared<engine::Texture2D>(smallSize, smallSize);
            if (!cell->SetPixels(*block, &why)) return refuse(why);
            cell->Apply();
            cell->name = CellName(k);
            cells.emplace(cell->name, std::move(cell));
            if (++k >= texCount) return cells;
        }
    }
    return cells;
}

// 1. A source of the target's size is returned as it is.
// 2. Each target pixel (x, y) samples the source at fx = x * (w - 1) / targetWidth, fy = y * (h - 1) / targetHeight,
//    computed in single precision as x times the reciprocal of targetWidth / (w - 1) (and so for y), and blends the
//    four pixels around it: along x on rows floor(fy) and ceil(fy), then along y.
// 3. All pixels are written at once.
UGCPartRemoteRequestHandler::Texture UGCPartRemoteRequestHandler::ScaleTexture(const Texture& source, int targetWidth,
                                                                               int targetHeight) {
    if (source->width == targetWidth && source->height == targetHeight) return source;
    auto target = std::make_shared<engine::Texture2D>(targetWidth, targetHeight);
    target->name = source->name;
    const float stepX = 1.0f / (static_cast<float>(targetWidth) / static_cast<float>(source->width - 1));
    const float stepY = 1.0f / (static_cast<float>(targetHeight) / static_cast<float>(source->height - 1));
    std::vector<engine::Color> colors;
    colors.reserve(static_cast<size_t>(targetWidth) * static_cast<size_t>(targetHeight));
    for (int y = 0; y < targetHeight; ++y) {
        const float fy = static_cast<float>(y) * stepY;
        const int y0 = static_cast<int>(std::floor(fy)), y1 = static_cast<int>(std::ceil(fy));
        const float ty = fy - static_cast<float>(y0);
        for (int x = 0; x < targetWidth; ++x) {
            const float fx = static_cast<float>(x) * stepX;
            const int x0 = static_cast<int>(std::floor(fx)), x1 = static_cast<int>(std::ceil(fx));
            const float tx = fx - static_cast<float>(x0);
            const engine::Color bottom = engine::Color::Lerp(source->GetPixel(x0, y0), source->GetPixel(x1, y0), tx);
            const engine::Color top = engine::Color::Lerp(source->GetPixel(x0, y1), source->GetPixel(x1, y1), tx);
            colors.push_back(engine::Color::Lerp(bottom, top, ty));
        }
    }
    target->SetPixels(colors);
    target->Apply();
    return target;
}

}  // namespace stashel
