// Load types that declare no queue name of their own would run in the scheduler queue of their base, so they must
// not compile. Built by the tests "UnnamedLoadTypes.*", each with one of the cases below chosen; the control, with
// its own name, compiles.
#include <memory>

#include "stashel/load/LoadRequest.h"
#include "stashel/load/LoadTable.h"

namespace compile_check {

class NamedLoad : public stashel::LoadRequest {
    STASHEL_REQUEST(NamedLoad)
protected:
    void OnDispose() override {}
};

#if defined(UNNAMED_FROM_LOAD_REQUEST)
// Straight from the base of all loads: it would share the queue "Request".
class UnnamedLoad : public stashel::LoadRequest {
protected:
    void OnDispose() override {}
};
#elif defined(UNNAMED_FROM_NAMED_LOAD)
// From another load type: it would share the queue "NamedLoad".
class UnnamedLoad : public NamedLoad {};
#else
// The control: with its own name it compiles.
class UnnamedLoad : public NamedLoad {
    STASHEL_REQUEST(UnnamedLoad)
};
#endif

std::shared_ptr<UnnamedLoad> LoadOne(stashel::LoadTable<UnnamedLoad>& table) {
    return table.LoadNew([](UnnamedLoad&) {});
}

}  // namespace compile_check
