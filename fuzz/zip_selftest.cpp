// The zip self-test reading back a damaged archive: every input ends in a result code, never a crash.
#include "ZipSelfTestInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const TErrorCode ec = zipfuzz::TestInput(data, size);
    // Success only with the stage number of a passed test.
    if (ec.BaseError == 0 && ec.ExtError != 1585 && ec.ExtError != 1650)
        std::abort();
    return 0;
}
