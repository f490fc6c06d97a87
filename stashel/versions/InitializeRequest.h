#pragma once
// The start-up initialisation of the asset system: reads the build-in asset list and version set from the packed
// content, chooses between that set and the one downloaded at an earlier start, makes sure the chosen set's
// manifests are in the download folder and loads them all. The steps live in a strategy made by a static factory.
// Main thread only.
#include <functional>
#include <memory>

#include "stashel/core/Request.h"

namespace stashel {

class InitializeRequest;

class InitializeRequestHandler {
public:
    virtual ~InitializeRequestHandler() = default;
    virtual void OnStart() = 0;
    virtual void OnUpdated() = 0;
    // After the request has completed, whatever its result.
    virtual void OnCompleted() {}
};

class InitializeRequest : public Request {
    STASHEL_REQUEST(InitializeRequest)
public:
    using HandlerFactory = std::function<std::unique_ptr<InitializeRequestHandler>(InitializeRequest&)>;
    // Makes the strategy of every new request.
    static const HandlerFactory CreateHandler;

    InitializeRequest();

protected:
    void OnStart() override;
    void OnUpdated() override;
    // Writes the summary of the outcome and of the settings it ran with.
    void OnCompleted() override;

private:
    std::unique_ptr<InitializeRequestHandler> _handler;
};

}  // namespace stashel
