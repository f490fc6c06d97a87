#include "Assets/Scripts/AppLanuch/MobileAPI.h"

#include "Assets/Scripts/AppLanuch/MobileResponse.h"
#include "engine/Debug.h"
#include "engine/scene/GameObject.h"

namespace tazu {

namespace {
constexpr const char* kAndroidClassPath = "com.tazu.launcher.MainActivity";
}  // namespace

std::string MobileAPI::androidClassPath = kAndroidClassPath;
engine::Ref<MobileAPI> MobileAPI::instance;
std::shared_ptr<engine::HostObject> MobileAPI::javaObject;

void MobileAPI::ResetStatics() {
    androidClassPath = kAndroidClassPath;
    instance = nullptr;
    javaObject.reset();
}

MobileAPI* MobileAPI::Instance() {
    if (!instance) instance = engine::GameObject::Create(std::string(kTypeName))->AddComponent<MobileAPI>();
    return instance.get();
}

void MobileAPI::SendMessage(const std::string& funcName, const std::string& data) { AndroidInterfaceCall(funcName, data); }

void MobileAPI::AndroidInterfaceCall(const std::string& funcName, const std::string& msg) {
    // Before the call: the host may end the application in it ("killApp"). The text is not logged; game code may
    // pass anything in it.
    engine::Debug::Log("MobileAPI: host call " + funcName);
    std::string failure;
    auto host = GetObject(&failure);
    if (host) {
        if (auto error = host->Call(funcName, msg)) failure = *error;
    } else if (failure.empty()) {
        failure = "NullReferenceException: " + androidClassPath + ".getInstance returned no object";
    }
    if (!failure.empty()) engine::Debug::LogError("Vantor Error = Failed to invoke Interface Android Call err: " + failure);
}

std::shared_ptr<engine::HostObject> MobileAPI::GetObject(std::string* error) {
    if (!javaObject) {
        std::string failure;
        javaObject = engine::HostActivity::CallGetInstance(androidClassPath, failure);
        if (error) *error = failure;
    }
    return javaObject;
}

void MobileAPI::AddClientRespose(const std::string& key, Callback callback) { onClientRespose[key] = std::move(callback); }

void MobileAPI::AddClientFail(const std::string& key, Callback callback) { onClientFail[key] = std::move(callback); }

void MobileAPI::DelClientResponse(const std::string& key) { onClientRespose.erase(key); }

void MobileAPI::ReceiveMessageFromClient(const std::string& msg) {
    engine::Debug::Log("ReceiveMessageFromClient msg = " + msg);
    MobileResponse response;
    try {
        response = engine::Json::parse(msg).get<MobileResponse>();
    } catch (const std::exception& e) {
        engine::Debug::LogException(e, this);
        return;
    }
    if (!response.funcName) return;
    auto& table = response.isSuccess == 1 ? onClientRespose : onClientFail;
    auto it = table.find(*response.funcName);
    if (it == table.end()) return;
    // A copy runs, so the callback may remove itself or others, or register new ones, while it runs.
    Callback callback = it->second;
    callback(response.data.value_or(std::string()));
}

bool MobileAPI::CallMethod(std::string_view method, const std::string& argument) {
    static const engine::MethodTable<MobileAPI> table{{"ReceiveMessageFromClient", &MobileAPI::ReceiveMessageFromClient}};
    return table.Call(*this, method, argument) || Component::CallMethod(method, argument);
}

}  // namespace tazu
