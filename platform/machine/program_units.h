// The program's own units (the player, the Module, the picture store, the drivers' state...),
// held by the machine they run on. Each unit is one object of its own type, made on first use
// and destroyed with its machine, so a new machine starts every unit fresh by construction and
// no unit has to notice that the machine changed.
//
// A unit is made on the thread that first asks for it: the program's own start-up steps ask
// before any interrupt can, so the interrupt path only ever finds units that exist.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

class ProgramUnits {
public:
    ProgramUnits() = default;
    ProgramUnits(const ProgramUnits&) = delete;
    ProgramUnits& operator=(const ProgramUnits&) = delete;
    ~ProgramUnits() { clear(); }

    // Asked at every tick and from the mixer's loops: a unit that exists is found inline.
    template <class T>
    T& get() {
        const size_t i = indexOf<T>();
        if (i < units_.size() && units_[i]) [[likely]]
            return static_cast<Held<T>*>(units_[i].get())->value;
        return make<T>(i);
    }

    // The units the program's lookups find: the current machine's (a MachineScope makes them
    // current), else the process-wide set that stands in outside any machine (null gives it).
    static ProgramUnits& current() { return *current_; }
    static void makeCurrent(ProgramUnits* units);

    // Destroys every unit, in the reverse of the order in which their types were first asked for
    // in this process (not necessarily on this machine); no unit's destructor uses another unit.
    void clear() {
        for (auto it = units_.rbegin(); it != units_.rend(); ++it) it->reset();
        units_.clear();
    }

private:
    struct Unit {
        virtual ~Unit() = default;
    };
    template <class T>
    struct Held : Unit {
        T value{};
    };

    static size_t nextIndex();
    template <class T>
    static size_t indexOf() {
        static const size_t index = nextIndex();
        return index;
    }
    template <class T>
    [[gnu::noinline]] T& make(size_t i) {
        if (i >= units_.size()) units_.resize(i + 1);
        units_[i] = std::make_unique<Held<T>>();
        return static_cast<Held<T>*>(units_[i].get())->value;
    }

    std::vector<std::unique_ptr<Unit>> units_;

    static ProgramUnits* current_;
};

// The units of the machine the program runs on; outside any machine (tools and tests that use
// a unit's plain logic) one process-wide set stands in.
inline ProgramUnits& currentProgramUnits() { return ProgramUnits::current(); }

// The unit of type T of the machine the program runs on.
template <class T>
T& programUnit() {
    return currentProgramUnits().get<T>();
}

}  // namespace platform
