// Returns 0 when the compiler keeps the store that empties `result` before a call that throws.
// Some compilers (GCC 12 at -O2 and above) let dead-store elimination treat the call's return slot
// as overwritten even when the call leaves by an exception, so `result` comes back engaged with
// whatever the stack held.
#include <optional>

__attribute__((noipa)) std::optional<int> produce(int x)
{
    if (x == 0)
        throw 1;
    return x;
}

__attribute__((noipa)) void note() {}

__attribute__((noipa)) std::optional<int> take(int x)
{
    std::optional<int> result;
    try {
        result = produce(x);
    } catch (...) {
        note();
    }
    return result;
}

__attribute__((noipa)) void scribble()
{
    volatile unsigned char junk[256];
    for (auto &b : junk)
        b = 0x5a;
}

int main()
{
    scribble();
    return take(0).has_value() ? 1 : 0;
}
