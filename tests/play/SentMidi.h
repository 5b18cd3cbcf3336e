#pragma once
// A message the computer keyboard or the strip's views sent, as the tests
// record them from the keyboard's sink.
#include <cstdint>
#include <ostream>

struct Sent {
    uint8_t status, data1, data2;
    bool operator==(const Sent& o) const { return status == o.status && data1 == o.data1 && data2 == o.data2; }
};
inline std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << int(s.status) << "/" << int(s.data1) << "/" << int(s.data2);
}
