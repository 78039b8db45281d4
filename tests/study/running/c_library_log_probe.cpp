// Prints, in hexadecimal, the C library's log of the float 0x1.036208p-8
// widened to double: a float on which glibc's FMA variant of log and its plain
// variant differ in the last bit. A test runs this with and without
// GLIBC_TUNABLES to learn whether the setting changes the library's choice.
#include <cmath>
#include <cstdio>

int main() {
    volatile float u = 0x1.036208p-8f;  // volatile: computed at run time, by the library
    std::printf("%a\n", std::log(static_cast<double>(u)));
}
