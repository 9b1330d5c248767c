// A key script played into the machine: each key goes into the BIOS keyboard buffer when the
// machine's clock passes its time, as an event of the machine's timeline.
#pragma once

#include "platform/hosts/shared/key_script.h"
#include "platform/machine/timeline.h"

#include <cstddef>
#include <span>
#include <string>

namespace platform {

class Machine;

class ScriptedKeys : public EventSource {
public:
    // `keys` in time order (as parseKeyScript gives them); they must outlive this.
    explicit ScriptedKeys(std::span<const ScriptedKey> keys) : keys_(keys) {}

    void attach(Machine& machine);  // joins the machine's timeline
    // Virtual time, the program waiting for a key: the clock moves on to the next key's time.
    // Throws HostStop (exit code 3) naming `scriptOption` when the script has none left.
    void advanceToNext(const std::string& scriptOption);

    int64_t nextEvent() const override;
    void fire(int64_t when) override;

private:
    std::span<const ScriptedKey> keys_;
    size_t next_ = 0;
    Machine* machine_ = nullptr;
};

}  // namespace platform
