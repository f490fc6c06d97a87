// Files inside the application package: read from an archive or from a folder, by their jar:file address, and never
// from outside the package.
#include "engine/net/PackageFiles.h"

#include <gtest/gtest.h>

#include "engine/net/AbsoluteAddress.h"
#include "engine/io/Files.h"
#include "support/Archives.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class PackageFilesTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder package (as on a desktop) and the archive package (as on a device) hold the same files.
        folder = dir / "my app" / "package";
        ASSERT_TRUE(engine::WriteFileAtomically(folder / "assets/Bundles/Video/CgRes.mp4", video));
        ASSERT_TRUE(engine::WriteFileAtomically(folder / "assets/readme.txt", "hello"));
        ASSERT_TRUE(engine::WriteFileAtomically(dir / "my app" / "secret.txt", "outside"));
        archive = dir / "my app" / "base.apk";
        ASSERT_TRUE(engine::WriteFileAtomically(
            archive, support::MakeZip({{"assets/", ""},
                                       {"assets/Bundles/Video/CgRes.mp4", video},
                                       {"assets/readme.txt", "hello"},
                                       {"secret.txt", "inside the archive, outside assets"}})));
    }
    // "jar:file://" + the package's file address without its scheme, "!/" + entry.
    static std::string Address(const fs::path& package, const std::string& entry) {
        return "jar:" + engine::FileAddressOf(package.string()) + "!/" + entry;
    }

    support::TempDir dir;
    fs::path folder, archive;
    const std::string video = std::string(300000, 'v') + "end";
};

TEST_F(PackageFilesTest, ReadsAnEntryFromAnArchiveOrAFolder) {
    for (const fs::path& package : {folder, archive}) {
        SCOPED_TRACE(package.string());
        const std::string address = Address(package, "assets/Bundles/Video/CgRes.mp4");
        EXPECT_TRUE(engine::IsPackageAddress(address));
        EXPECT_NE(address.find("my%20app"), std::string::npos);  // the package path is an encoded address
        std::string error;
        auto bytes = engine::ReadPackageFile(address, &error);
        ASSERT_TRUE(bytes) << error;
        EXPECT_EQ(*bytes, video);
        // An encoded entry is decoded.
        bytes = engine::ReadPackageFile(Address(package, "assets/read%6De.txt"), &error);
        ASSERT_TRUE(bytes) << error;
        EXPECT_EQ(*bytes, "hello");

        EXPECT_FALSE(engine::ReadPackageFile(Address(package, "assets/missing.txt"), &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(engine::ReadPackageFile(Address(package, "assets"), &error));  // a folder is no file
        // The cap on what is read into memory.
        EXPECT_FALSE(engine::ReadPackageFile(Address(package, "assets/Bundles/Video/CgRes.mp4"), &error, 1000));
        EXPECT_NE(error.find("more than 1000"), std::string::npos) << error;
    }
    auto parsed = engine::ParsePackageAddress(Address(archive, "assets/readme.txt"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->package, archive);
    EXPECT_EQ(parsed->entry, "assets/readme.txt");
}

TEST_F(PackageFilesTest, AnEntryNeverLeavesItsPackage) {
    const std::vector<std::string> entries{
        "",
        "../secret.txt",
        "assets/../../secret.txt",
        "assets/..",
        "..",
        "/etc/passwd",
        "%2e%2e/secret.txt",
        "assets%2f..%2f..%2fsecret.txt",
        "%2fetc/passwd",
        "assets/readme.txt%00.png",
    };
    for (const fs::path& package : {folder, archive}) {
        for (const std::string& entry : entries) {
            std::string error;
            EXPECT_FALSE(engine::ReadPackageFile(Address(package, entry), &error)) << package << " " << entry;
            EXPECT_FALSE(error.empty());
        }
        std::string error;
        EXPECT_FALSE(engine::ReadPackageEntry(package, "../secret.txt", &error));
        EXPECT_FALSE(engine::ReadPackageEntry(package, std::string("assets/readme.txt\0x", 19), &error));
    }
}

TEST_F(PackageFilesTest, MalformedAddressesAreRefused) {
    const std::vector<std::string> addresses{
        "file://" + folder.string() + "/assets/readme.txt",  // no jar
        "jar:file://" + folder.string() + "/assets/readme.txt",  // no "!/"
        "jar:file://relative/path!/assets/readme.txt",
        "jar:http://example.com/app.apk!/assets/readme.txt",
        "jar:file://" + (dir / "missing.apk").string() + "!/assets/readme.txt",
        "jar:file://" + (folder / "assets/readme.txt").string() + "!/x",  // a file that is no archive
    };
    for (const std::string& address : addresses) {
        std::string error;
        EXPECT_FALSE(engine::ReadPackageFile(address, &error)) << address;
        EXPECT_FALSE(error.empty()) << address;
    }
    EXPECT_FALSE(engine::IsPackageAddress("file:///a!/b"));
}

}  // namespace
