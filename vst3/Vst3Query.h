#pragma once
// queryInterface as every object of the adapter and of tolvane-host answers
// it: the arguments checked, the interface the id names among those the
// object offers, and a reference added for the caller.
#include "vst3/Vst3Interfaces.h"

namespace vst3 {

/// One interface an object offers: named by its own id and by those of the
/// bases it answers for (FUnknown, most often).
template <class Interface, class... AlsoNamedBy>
struct Offers {
    template <class Object>
    static void* find(Object* object, const char* iid) {
        return Interface::iid.is(iid) || (AlsoNamedBy::iid.is(iid) || ...) ? static_cast<Interface*>(object) : nullptr;
    }
};

/// The answer of `object`, which offers the interfaces listed (the first
/// that names `iid` gives the pointer), to queryInterface(iid, out).
template <class... Offered, class Object>
tresult answerQuery(Object* object, const char* iid, void** out) {
    if (!out) return kInvalidArgument;
    *out = nullptr;
    if (!iid) return kInvalidArgument;
    void* found = nullptr;
    ((found = found ? found : Offered::find(object, iid)), ...);
    if (!found) return kNoInterface;
    object->addRef();
    *out = found;
    return kResultOk;
}

}  // namespace vst3
