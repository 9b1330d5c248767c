#include "platform/hosts/shared/scripted_keys.h"

#include "platform/machine/host.h"
#include "platform/machine/machine.h"

#include <algorithm>

namespace platform {

void ScriptedKeys::attach(Machine& machine) {
    machine_ = &machine;
    machine.timeline.add(*this);
}

void ScriptedKeys::advanceToNext(const std::string& scriptOption) {
    if (next_ >= keys_.size())
        throw HostStop("the program waits for a key and the key script (" + scriptOption + ") has none left", 3);
    machine_->advanceTo(std::max(machine_->now(), keys_[next_].when));
}

int64_t ScriptedKeys::nextEvent() const { return next_ < keys_.size() ? keys_[next_].when : kNever; }

void ScriptedKeys::fire(int64_t) {
    machine_->keyboard.push(keys_[next_].key);
    ++next_;
}

}  // namespace platform
