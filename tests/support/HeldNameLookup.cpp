#include "HeldNameLookup.h"

#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>

namespace quorvel::test::HeldNameLookup {

namespace {

// The program's one name lookup has one state: the function replaced is the C library's.
struct State
{
    std::mutex mutex;
    std::condition_variable released;
    bool held = true;
    int waiting = 0;
};

State& state()
{
    // Never destroyed: a lookup may still wait at the program's end, after the statics go.
    static State* const shared = new State;
    return *shared;
}

using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

} // namespace

int waiting()
{
    const std::lock_guard lock(state().mutex);
    return state().waiting;
}

void release()
{
    const std::lock_guard lock(state().mutex);
    state().held = false;
    state().released.notify_all();
}

void hold()
{
    const std::lock_guard lock(state().mutex);
    state().held = true;
}

} // namespace quorvel::test::HeldNameLookup

using namespace quorvel::test;

// Defined by the program itself, it comes before the C library's for every caller in the
// process, the shared libraries among them.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result)
{
    // A caller that takes only an address written as numbers is answered at once, by any
    // resolver.
    const bool numbersOnly = hints && (hints->ai_flags & AI_NUMERICHOST) != 0;
    if (node && !numbersOnly && std::strcmp(node, HeldNameLookup::Missing) == 0)
        return EAI_NONAME;
    if (node && !numbersOnly && std::strcmp(node, HeldNameLookup::Held) == 0) {
        HeldNameLookup::State& state = HeldNameLookup::state();
        std::unique_lock lock(state.mutex);
        ++state.waiting;
        state.released.wait(lock, [&state] { return !state.held; });
        --state.waiting;
        return EAI_NONAME;
    }
    static const auto system =
        reinterpret_cast<HeldNameLookup::Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return system ? system(node, service, hints, result) : EAI_SYSTEM;
}
