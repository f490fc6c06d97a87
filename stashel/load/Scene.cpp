/*
 * Both calls get their request from SceneRequest::Load; Load also waits for its completion, unless
 * the request is null.
 */
#include "stashel/load/Scene.h"

namespace stashel {

std::shared_ptr<SceneRequest> Scene::LoadAsync(std::string_view path, bool withAdditive) {
    return SceneRequest::Load(path, withAdditive);
}

std::shared_ptr<SceneRequest> Scene::Load(std::string_view path, bool withAdditive) {
    auto request = SceneRequest::Load(path, withAdditive);
    if (request) request->WaitForCompletion();
    return request;
}

}  // namespace stashel
