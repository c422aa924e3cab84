// The fuzz targets of the smoke program: every tests/fuzz/fuzz_<name>.cpp is compiled into the one
// program with its libFuzzer entry points renamed after the target (tests/CMakeLists.txt), and a
// table generated at configure time lists them for SmokeDriver.cpp to pick by name.
#pragma once

#include <cstddef>
#include <cstdint>

struct SmokeTarget {
    const char* name; // the file's name without "fuzz_" and ".cpp": "bmp", "camera", ...
    int (*testOneInput)(const std::uint8_t* data, std::size_t size);
    // The target's LLVMFuzzerInitialize, which writes its own seeds; null when it has none.
    int (*initialize)(int* argc, char*** argv);
};

extern const SmokeTarget kSmokeTargets[];
extern const std::size_t kSmokeTargetCount;
