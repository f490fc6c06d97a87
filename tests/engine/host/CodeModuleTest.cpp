#include "engine/host/CodeModule.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/io/Files.h"
#include "support/PlayerTest.h"

namespace {

std::string ModuleBytes(const char* path) {
    auto bytes = engine::ReadFile(path);
    EXPECT_TRUE(bytes) << path;
    return bytes.value_or("");
}

class CodeModuleTest : public support::PlayerTest {};

TEST_F(CodeModuleTest, AStaticMethodIsFoundByNameAndCallsIntoTheExecutable) {
    std::string error;
    engine::CodeModule* module = engine::CodeModule::Load(ModuleBytes(TEST_MODULE_entry), "entry", &error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_TRUE(module->HasType("HotDllDownload"));
    EXPECT_FALSE(module->HasType("hotdlldownload"));
    EXPECT_EQ(module->GetMethod("HotDllDownload", "Missing"), nullptr);
    engine::CodeModule::StaticMethod method = module->GetMethod("HotDllDownload", "LoadHotDll");
    ASSERT_NE(method, nullptr);
    EXPECT_TRUE(engine::CodeModule::Invoke(method, &error)) << error;
    EXPECT_TRUE(log->Contains("HotDllDownload.LoadHotDll ran"));
}

TEST_F(CodeModuleTest, TwoLoadsOfTheSameBytesAreTwoModules) {
    const std::string bytes = ModuleBytes(TEST_MODULE_entry);
    engine::CodeModule* first = engine::CodeModule::Load(bytes, "a");
    engine::CodeModule* second = engine::CodeModule::Load(bytes, "b");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->name(), "b");
}

TEST_F(CodeModuleTest, BytesThatAreNoModuleAreRefusedWithAReason) {
    const std::string good = ModuleBytes(TEST_MODULE_entry);
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "is empty"},
        {"text", "not a shared library at all", "does not load"},
        {"cut", good.substr(0, good.size() / 3), "does not load"},
        {"header only", good.substr(0, 64), "does not load"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(engine::CodeModule::Load(c.bytes, c.what, &error), nullptr) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(CodeModuleTest, AThrowingMethodIsAFailureWithItsText) {
    engine::CodeModule* module = engine::CodeModule::Load(ModuleBytes(TEST_MODULE_throws), "throws");
    ASSERT_NE(module, nullptr);
    std::string error;
    EXPECT_FALSE(engine::CodeModule::Invoke(module->GetMethod("HotDllDownload", "LoadHotDll"), &error));
    EXPECT_EQ(error, "the entry gave up");
}

}  // namespace
