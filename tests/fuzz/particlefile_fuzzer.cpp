// Particle files from outside (the editor imports them into a particle row):
// the words are parsed by version. Checks: a file is accepted only when it is
// as long as its version's layout, nothing is read past the input (ASan on an
// exact-size copy), and an accepted file written again and parsed again gives
// the same words.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "qjcommon/sceneParticles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Initialise(true);
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size ? size : 1]);
    std::copy_n(data, size, bytes.get());

    TParticleFile file;
    if (!ParseParticleFile(bytes.get(), size, file))
        return 0;
    FUZZ_CHECK(file.version >= 1);
    FUZZ_CHECK(size >= 1037 * 4);
    std::vector<uint8_t> written;
    WriteParticleFile(file, written);
    FUZZ_CHECK(written.size() % 4 == 0);
    TParticleFile again;
    FUZZ_CHECK(ParseParticleFile(written.data(), written.size(), again));
    std::vector<uint8_t> rewritten;
    WriteParticleFile(again, rewritten);
    FUZZ_CHECK(rewritten == written);
    return 0;
}
