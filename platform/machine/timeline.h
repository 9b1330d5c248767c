// The machine's one time model: a clock in nanoseconds and the devices whose next event
// falls at a known time (timer output, display refresh, scripted keys, sound blocks).
// Advancing the clock fires every due event in time order.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace platform {

inline constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kNanosPerSecond = 1'000'000'000;

class EventSource {
public:
    virtual ~EventSource() = default;
    virtual int64_t nextEvent() const = 0;   // kNever when nothing is due
    virtual void fire(int64_t when) = 0;     // called with the clock at `when`
};

// The time of the n-th event of a periodic source that started at `start` with a period of
// `num / den` nanoseconds, computed without accumulated rounding.
inline int64_t periodicTime(int64_t start, uint64_t n, uint64_t num, uint64_t den) {
    return start + int64_t((unsigned __int128)n * num / den);
}

class Timeline {
public:
    int64_t now() const { return now_; }
    void add(EventSource& s) { sources_.push_back(&s); }
    void remove(EventSource& s) { std::erase(sources_, &s); }

    // The earliest due source at or before `limit`, or null.
    EventSource* due(int64_t limit, int64_t& when) const {
        EventSource* best = nullptr;
        when = limit;
        for (EventSource* s : sources_) {
            int64_t t = s->nextEvent();
            if (t <= when && (best == nullptr || t < when)) {
                best = s;
                when = t;
            }
        }
        return best;
    }
    void setNow(int64_t t) {
        if (t > now_) now_ = t;
    }

private:
    int64_t now_ = 0;
    std::vector<EventSource*> sources_;
};

}  // namespace platform
